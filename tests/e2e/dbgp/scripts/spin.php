<?php
// Runs until the debugger stops it: a loop without statements in its body.
$i = 0;
while (true) {
}
