<?php
trait Weighs {
    public function weigh(int $n): int {
        return $n * self::WEIGHT;
    }
}
class Light { use Weighs; const WEIGHT = 1; }
class Heavy { use Weighs; const WEIGHT = 100; }
$values = [7, "7", 7.0, null, "seven", [7]];
$light = new Light();
$heavy = new Heavy();
$sum = 0;
$hits = 0;
for ($i = 1; $i <= 12; $i++) {
    $v = $values[$i % 6];
    $sum += $light->weigh($i) + $heavy->weigh($i);
}
echo "sum=$sum hits=$hits\n";
