<?php
$n = 0;
include __DIR__ . '/fast_inc.php';
include __DIR__ . '/fast_inc.php';
echo "n=$n\n";
