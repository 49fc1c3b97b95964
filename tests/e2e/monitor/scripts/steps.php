<?php
$greeting = "hello world";
$n = 2;
function twice($v) {
    $r = $v * 2;
    return $r;
}
$m = twice($n);
$m = twice($m);
echo $greeting, " ", $m, "\n";
