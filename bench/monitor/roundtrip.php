<?php
// A small frame in an endless loop: stepped through for the STEP to REDY
// round trip, run for the time from STOP to the end of php.
function next_value($a)
{
    $b = $a + 1;
    return $b;
}
$x = 0;
while (true) {
    $x = next_value($x);
}
