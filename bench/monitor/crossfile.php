<?php
// A loop calling a one-line function of another file: real code changes
// files at almost every call.
require __DIR__ . '/crossfile_lib.php';
$total = 0;
for ($i = 0; $i < 200000; $i++) {
    $total += libStep($i);
}
if ($total < 0) {
    echo "never\n";  // the benchmark's breakpoint in this file: never reached
}
echo $total, "\n";
