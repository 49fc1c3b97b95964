<?php
// The included file of crossfile.php.
function add_one($n)
{
    return $n + 1;
}

function never_called()
{
    return 0;  // breakpoint: never reached
}
