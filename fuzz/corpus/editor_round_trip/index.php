<?php
// Kestrin example: press F9 to run it under the debugger, F7 to trace into
// a call, F8 to step over it, F5 to toggle a breakpoint.
include 'lib.php';

$fruit = ['apple' => 1.20, 'pear' => 0.95, 'plum' => 0.40];
$cart = new Cart('Ada');
foreach ($fruit as $name => $net) {
    $cart->add($name, $net, strlen($name));
}

$total = $cart->total();
echo "Total for {$cart->owner}: ", format_price($total), "\n";

// This key does not exist: the interpreter raises a warning.
$missing = $fruit['banana'];

include 'page.php';
echo "Done\n";
