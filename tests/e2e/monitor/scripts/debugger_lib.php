<?php
function inner($x) {
    $y = $x + 1;
    return $y;
}
class Counter {
    public $n = 5;
    function bump($by) {
        $this->n += $by;
        return $this->n;
    }
}
function middle($x) {
    $z = inner($x * 2);
    return $z;
}
