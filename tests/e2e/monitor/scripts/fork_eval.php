<?php
echo "before\n";
$a = 1;
echo "after $a\n";
while (($pid = pcntl_waitpid(-1, $status)) > 0) {
    echo "a child ended with ", pcntl_wexitstatus($status), "\n";
}
