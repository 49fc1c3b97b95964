<?php
$pid = pcntl_fork();
if ($pid === 0) {
    echo "child\n";
    exit(3);
}
pcntl_waitpid($pid, $status);
echo "parent: child exited with ", pcntl_wexitstatus($status), "\n";
