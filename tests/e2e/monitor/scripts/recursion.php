<?php
function down($n) {
    if ($n == 0) {
        return 0;
    }
    return down($n - 1) + 1;
}
echo down(10000), "\n";
