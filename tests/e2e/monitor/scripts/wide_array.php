<?php
$wide = range(1, 20000);
$n = 0;
$n = count($wide);
echo $n . "\n";
