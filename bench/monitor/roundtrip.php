<?php
// A small frame to step through for the STEP to REDY round trip.
function next_value($a)
{
    $b = $a + 1;
    return $b;
}
$x = 0;
while (true) {
    $x = next_value($x);
}
