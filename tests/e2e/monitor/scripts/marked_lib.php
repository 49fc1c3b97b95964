<?php
function libTwice($x)
{
    return $x * 2;
}
