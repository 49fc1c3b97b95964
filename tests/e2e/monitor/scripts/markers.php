<?php
function early($x)
{
    return $x * 2;
}
$inc = function ($y) {
    return $y + 1;
};
$a = early(1);
$b = $inc($a);
$c = early($b);
$cached = function_exists('opcache_is_script_cached') && opcache_is_script_cached(__FILE__);
echo "$a $b $c " . ($cached ? "shared" : "own") . "\n";
