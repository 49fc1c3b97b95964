<?php
function lib_add($a, $b) {
    $s = $a + $b;
    return $s;
}
