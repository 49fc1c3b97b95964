<?php
function fails($v) {
    throw new RuntimeException("no $v");
}
function deeper($v) {
    return fails($v) + 1;
}
try {
    $r = deeper(1);
} catch (RuntimeException $e) {
    $caught = $e->getMessage();
}
echo "caught $caught\n";
