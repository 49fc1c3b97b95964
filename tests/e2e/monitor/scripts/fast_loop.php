<?php
require __DIR__ . '/fast_lib.php';
$t = 0;
for ($i = 0; $i < 100000000; $i++) {
    $t = lib_add($t, 1);
}
echo "t=$t\n";
