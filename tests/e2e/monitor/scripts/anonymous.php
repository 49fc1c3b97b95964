<?php
$o = new class { public $x = 1; };
echo $o->x . "\n";
