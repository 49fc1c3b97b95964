<?php
function lateHalf($x)
{
    return $x / 2;
}
