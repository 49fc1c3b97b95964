<?php
require __DIR__ . '/fast_kinds_lib.php';
$c = make_closure();
$d = $c(4);
$s = 0;
foreach (gen() as $g) { $s += $g; }
$f = make_fiber();
$r = $f->start();
$f->resume();
echo "$d $s $r\n";
