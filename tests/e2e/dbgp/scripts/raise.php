<?php
function fail($n)
{
    if ($n > 1) {
        throw new RuntimeException("too big", 7);
    }
    return $n;
}
trigger_error("just a notice", E_USER_NOTICE);
try {
    fail(2);
} catch (RuntimeException $e) {
    echo "caught\n";
}
echo fail(1), "\n";
echo "end\n";
