<?php
// A loop of 1,000,000 passes with a conditional breakpoint in its body
// whose condition never holds.
$sum = 0;
for ($i = 0; $i < 1000000; $i++) {
    $sum += $i;  // breakpoint: conditional
}
echo $sum, "\n";
