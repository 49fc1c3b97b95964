<?php
require __DIR__ . '/fast_warn_lib.php';
$v = warn_me();
$w = warn_me();
$u = $nothing;
echo "v=$v w=$w\n";
