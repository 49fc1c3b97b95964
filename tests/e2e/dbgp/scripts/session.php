<?php
// A DBGp session's script: an included file, locals of each kind, a loop.
require __DIR__ . '/session_lib.php';

$count = 3;
$names = ['alpha' => 1, "with\0nul" => 2, 'gamma' => 3]; $odd = "nul\0inside";
$big = range(0, 99);
$shape = new Shape(2, 3);
$area = $shape->area();
for ($i = 0; $i < $count; $i++) {
    $total = add($i, $count);
}
echo "area $area total $total\n";
