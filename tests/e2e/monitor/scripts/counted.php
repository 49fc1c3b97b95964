<?php
class Counted implements ArrayAccess {
    public $reads = 0;
    public function offsetExists($k): bool { return true; }
    public function offsetGet($k): mixed { $this->reads++; return "v"; }
    public function offsetSet($k, $v): void {}
    public function offsetUnset($k): void {}
}
class Magic {
    public $reads = 0;
    public $plain = "p";
    private $hidden = "h";
    public function __get($n) { $this->reads++; return $this->a ?? "m"; }
}
$b = new Counted();
$l = new Magic();
$x = $b['k'];
$y = $l->a;
$z = $l->plain . $l->hidden;
echo "$x$y$z ", $b->reads, " ", $l->reads, "\n";
