<?php
// A loop calling a one-line function of an included file 200,000 times:
// every call changes the file twice.
require __DIR__ . '/crossfile_lib.php';

$total = 0;
for ($i = 0; $i < 200000; $i++) {
    $total = add_one($total);
}
if ($total < 0) {
    $total = 0;  // breakpoint: never reached
}
echo $total, "\n";
