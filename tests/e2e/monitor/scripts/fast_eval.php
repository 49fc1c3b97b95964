<?php
$a = 1;
eval('$b = $a + 1;
$c = $b + 1;');
echo "c=$c\n";
