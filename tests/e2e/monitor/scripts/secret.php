<?php
$a = 3;
echo "getenv:", var_export(getenv('KESTRIN_SESSION_TOKEN'), true), "\n";
echo "server:", isset($_SERVER['KESTRIN_SESSION_TOKEN']) ? "set" : "unset", "\n";
echo "env:", isset($_ENV['KESTRIN_SESSION_TOKEN']) ? "set" : "unset", "\n";
echo "child:", trim((string) shell_exec('printenv KESTRIN_SESSION_TOKEN || echo none')), "\n";
echo "a=$a\n";
echo "environ:", strpos(file_get_contents('/proc/self/environ'), 'KESTRIN_SESSION_TOKEN') === false ? "clean" : "shown", "\n";
