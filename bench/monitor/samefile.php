<?php
// crossfile.php with the function in the same file.
function add_one($n)
{
    return $n + 1;
}

$total = 0;
for ($i = 0; $i < 40000000; $i++) {
    $total = add_one($total);
}
if ($total < 0) {
    $total = 0;  // breakpoint: never reached
}
echo $total, "\n";
