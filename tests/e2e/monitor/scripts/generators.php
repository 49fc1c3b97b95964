<?php
function numbers() {
  $g = 1;
  yield $g;
  $g = 2;
  yield $g;
}
$sum = 0;
foreach (numbers() as $v) {
  $sum += $v;
}
$all = iterator_to_array(numbers());
echo "sum $sum ", count($all), "\n";
