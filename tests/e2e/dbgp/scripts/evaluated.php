<?php
eval('function twice($n)
{
    return $n * 2;
}');
echo twice(4), "\n";
