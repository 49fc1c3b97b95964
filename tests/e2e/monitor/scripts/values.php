<?php
class Point {
    public $x = 1;
    protected $y = "two words";
    private $z = [3];
}
function values() {
    $int = 42;
    $float = 1.5;
    $bool = true;
    $null = null;
    $text = "two words";
    $lines = "line one\nline two";
    $long = str_repeat("abcdefghij", 30);
    $nested = ['a' => [1, 2], 'b' => ['c' => []]];
    $point = new Point();
    return $int;
}
echo "result ", values(), "\n";
