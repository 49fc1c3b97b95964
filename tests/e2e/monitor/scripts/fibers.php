<?php
$fiber = new Fiber(function () {
  $v = Fiber::suspend(1);
  echo "got $v\n";
});
$a = $fiber->start();
$b = 2;
$fiber->resume("r");
$c = 3;
