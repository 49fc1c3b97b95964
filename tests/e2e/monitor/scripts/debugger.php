<?php
require __DIR__ . '/debugger_lib.php';
function outer($a) {
    $b = middle($a);
    return $b;
}
$r = outer(3);
$c = new Counter();
$m = $c->bump(2);
$f = function ($q) {
    return $q * 3;
};
$k = $f(4);
function gen() {
    yield 1;
    yield 2;
}
foreach (gen() as $g) {
    $r += $g;
}
$fiber = new Fiber(function () {
    $s = 7;
    Fiber::suspend($s);
});
$fiber->start();
echo "r=$r m=$m k=$k\n";
