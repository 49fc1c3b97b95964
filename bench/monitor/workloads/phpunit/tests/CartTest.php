<?php
use PHPUnit\Framework\TestCase;

final class Cart
{
    private array $lines = [];
    public function add(string $sku, int $qty, float $price): void
    {
        if ($qty <= 0) {
            throw new InvalidArgumentException('quantity must be positive');
        }
        $this->lines[$sku] = [($this->lines[$sku][0] ?? 0) + $qty, $price];
    }
    public function total(): float
    {
        return array_sum(array_map(fn ($l) => $l[0] * $l[1], $this->lines));
    }
    public function clear(): void
    {
        $this->lines = [];  // breakpoint: never reached
    }
    public function count(): int
    {
        return array_sum(array_column($this->lines, 0));
    }
}

final class CartTest extends TestCase
{
    public static function totals(): array
    {
        // Enough cases that PHPUnit's own machinery, not its start, takes the time.
        $rows = [];
        for ($i = 1; $i <= 30000; $i++) {
            $rows[] = [$i % 10 + 1, ($i % 8) * 0.25, ($i % 10 + 1) * ($i % 8) * 0.25];
        }
        return $rows;
    }
    /** @dataProvider totals */
    public function testTotal(int $qty, float $price, float $expected): void
    {
        $cart = new Cart();
        $cart->add('a', $qty, $price);
        $this->assertEqualsWithDelta($expected, $cart->total(), 1e-9);
    }
    public function testMergesLines(): void
    {
        $cart = new Cart();
        $cart->add('a', 1, 1.0);
        $cart->add('a', 2, 1.0);
        $this->assertSame(3, $cart->count());
    }
    public function testRejectsZero(): void
    {
        $this->expectException(InvalidArgumentException::class);
        (new Cart())->add('a', 0, 1.0);
    }
    public function testEmpty(): void
    {
        $this->assertSame(0, (new Cart())->count());
        $this->assertEquals(0.0, (new Cart())->total());
    }
    public function testStrings(): void
    {
        $this->assertStringContainsString('art', Cart::class);
        $this->assertMatchesRegularExpression('/^C/', Cart::class);
    }
    public function testArrays(): void
    {
        $this->assertCount(3, [1, 2, 3]);
        $this->assertContains(2, [1, 2, 3]);
        $this->assertArrayHasKey('k', ['k' => 1]);
    }
    public function testObjects(): void
    {
        $this->assertInstanceOf(Cart::class, new Cart());
        $this->assertNotSame(new Cart(), new Cart());
    }
    public function testSorting(): void
    {
        $a = [3, 1, 2];
        sort($a);
        $this->assertSame([1, 2, 3], $a);
    }
    public function testJson(): void
    {
        $this->assertJsonStringEqualsJsonString('{"a":1}', json_encode(['a' => 1]));
    }
    public function testExtensionLoaded(): void
    {
        $this->assertTrue(extension_loaded('json'));
    }
}
