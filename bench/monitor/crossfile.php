<?php
// A loop calling a one-line function of an included file 40,000,000 times
// (about 0.35 s under plain php): every call changes the file twice.
require __DIR__ . '/crossfile_lib.php';

$total = 0;
for ($i = 0; $i < 40000000; $i++) {
    $total = add_one($total);
}
if ($total < 0) {
    $total = 0;  // breakpoint: never reached
}
echo $total, "\n";
