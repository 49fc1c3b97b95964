<?php
$a = 1;
$b = $a + $missing;
echo "b=$b\n";
