<?php
// CPU-bound work for the monitor benchmark: calls, loops, arrays and
// string building.
function fib($n)
{
    return $n < 2 ? $n : fib($n - 1) + fib($n - 2);
}

function build($n)
{
    $parts = [];
    for ($i = 0; $i < $n; $i++) {
        $parts[] = "item" . $i;
    }
    return implode(",", $parts);
}

function neverCalled()
{
    return 0;  // breakpoint: never reached
}

$rounds = 2400;
$total = 0;
for ($round = 0; $round < $rounds; $round++) {
    $total += fib(18);
    $s = build(2000);
    $total += strlen($s);
    $counts = [];
    for ($j = 0; $j < 3000; $j++) {
        $k = $j % 97;
        $counts[$k] = ($counts[$k] ?? 0) + $j;
    }
    $total += array_sum($counts);
    $text = "";
    foreach ($counts as $key => $value) {
        $text .= $key . "=" . $value . ";";
    }
    $total += strlen($text);
}
echo $total, "\n";
