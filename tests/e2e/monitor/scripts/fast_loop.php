<?php
require __DIR__ . '/fast_lib.php';
echo "loop\n";
for ($t = 0, $i = 0; $i < 100000000; $i++) {
    $t = lib_add($t, 1);
}
echo "t=$t\n";
