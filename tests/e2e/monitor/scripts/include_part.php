<?php
$inPart = "yes";
function part($x) {
    return $x + 10;
}
