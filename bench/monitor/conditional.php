<?php
// A loop of 1,000,000 iterations with a conditional breakpoint in its body
// that holds once, at the last iteration.
$sum = 0;
for ($i = 0; $i < 1000000; $i++) {
    $sum += $i;  // breakpoint: conditional
}
echo $sum, "\n";
