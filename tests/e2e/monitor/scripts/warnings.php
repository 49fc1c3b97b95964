<?php
for ($i = 0; $i < 200000; $i++) {
    $x = $i + @$missing;
}
echo "finished\n";
