<?php
function f()
{
    xdebug_break();
    return 1;
}
f();
echo "done\n";
