<?php
$total = 0;
for ($i = 1; $i <= 100000; $i++) {
    $total += $i;
}
echo "total=$total\n";
