<?php
$who = $argv[1];
echo "start $who\n";
echo "end $who\n";
