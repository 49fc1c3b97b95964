<?php
class Link { public $a; public $b; }
$l = null;
for ($i = 0; $i < 19; $i++) { $n = new Link(); $n->a = $l; $n->b = $l; $l = $n; }
echo get_class($l) . "\n";
