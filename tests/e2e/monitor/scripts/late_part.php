<?php
function latePart($x)
{
    return $x + 40;
}
