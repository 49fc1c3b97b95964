<?php
$x = 1;
require __DIR__ . '/fast_lib.php';
$y = lib_add($x, 2);
$z = lib_add($y, 3);
echo "z=$z\n";
