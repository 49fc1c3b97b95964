<?php
// The cross-file loop with its function in the same file.
function step($i) { return $i & 7; }
$total = 0;
for ($i = 0; $i < 200000; $i++) {
    $total += step($i);
}
if ($total < 0) {
    echo "never\n";  // the benchmark's breakpoint: never reached
}
echo $total, "\n";
