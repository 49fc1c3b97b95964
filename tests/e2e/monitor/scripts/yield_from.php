<?php
function inner() {
    $i = 1;
    yield $i;
}
function outer() {
    yield from inner();
    $o = 3;
    yield $o;
}
foreach (outer() as $v) {
    $s = $v;
}
echo "done $s\n";
