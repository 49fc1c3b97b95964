<?php
// A frame that holds an array of 100,000 elements, for context_get.
function frame()
{
    $big = range(1, 100000);
    $small = 42;
    return count($big) + $small;  // breakpoint: context
}
echo frame(), "\n";
