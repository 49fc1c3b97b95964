<?php
$a = 1;
echo "ran to the end\n";
