<?php
class Item { public $next; public $n; }
$list = null;
for ($i = 0; $i < 2000; $i++) { $item = new Item(); $item->next = $list; $item->n = $i; $list = $item; }
echo count([$list]) . "\n";
