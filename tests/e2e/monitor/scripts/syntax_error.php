<?php
$a = 1;
$b = $a +;
echo "never\n";
