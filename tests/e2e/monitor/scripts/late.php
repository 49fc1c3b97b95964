<?php
$before = 1;
include __DIR__ . '/late_part.php';
$r = latePart(2);
eval('$e = 5;' . "\n" . '$e = $e * 3;');
echo "$r $e\n";
