<?php
echo "start\n";
$total = 0;
for ($i = 0; $i < 100000000; $i++) {
    $total += $i;
}
echo "total=$total\n";
