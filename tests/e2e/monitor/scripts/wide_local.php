<?php
function work() {
  $wide = range(1, 20000);
  $n = count($wide);
  return $n;
}
echo work() . "\n";
