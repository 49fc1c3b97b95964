<?php
// Helpers of the shop example: functions and a class.

function price_with_tax(float $net, float $rate = 0.19): float
{
    $gross = $net * (1 + $rate);
    return round($gross, 2);
}

function format_price(float $amount): string
{
    return number_format($amount, 2) . " EUR";
}

class Cart
{
    private array $items = [];
    public string $owner;

    public function __construct(string $owner)
    {
        $this->owner = $owner;
    }

    public function add(string $name, float $net, int $count = 1): void
    {
        $this->items[$name] = ['net' => $net, 'count' => $count];
    }

    public function count(): int
    {
        return count($this->items);
    }

    public function total(): float
    {
        $sum = 0.0;
        foreach ($this->items as $name => $item) {
            $sum += price_with_tax($item['net']) * $item['count'];
        }
        return $sum;
    }
}
