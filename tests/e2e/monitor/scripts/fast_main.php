<?php
require __DIR__ . '/fast_lib.php';
$sq = function ($v) {
    return $v * $v;
};
$a = libTwice(3);
$b = $sq($a);
eval('$c = $b + 1;' . "\n" . '$c = $c * 2;');
include __DIR__ . '/fast_late.php';
$d = lateHalf($c);
echo "$a $b $c $d\n";
