<?php
$greeting = "installed";
$length = strlen($greeting);
echo "$greeting $length\n";
