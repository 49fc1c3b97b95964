<?php
require __DIR__ . '/marked_lib.php';
$sq = function ($v) {
    return $v * $v;
};
$a = libTwice(3);
$b = $sq($a);
eval('$c = $b + 1;' . "\n" . '$c = $c * 2;');
include __DIR__ . '/marked_late.php';
$d = lateHalf($c);
echo "$a $b $c $d\n";
