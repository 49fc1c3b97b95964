<?php
$n = 0;
for ($i = 0; $i < 200000; $i++) {
    $n += $i;
}
echo "n=$n\n";
