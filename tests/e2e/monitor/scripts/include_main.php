<?php
$before = 1;
include __DIR__ . '/include_part.php';
$after = part(3);
echo "after=$after\n";
