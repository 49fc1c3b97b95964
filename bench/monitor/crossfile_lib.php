<?php
function libStep($i) { return $i & 7; }

function libNever()
{
    return 0;  // the benchmark's breakpoint in this file: never reached
}
