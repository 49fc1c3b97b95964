<?php
class Base
{
    private static $hidden = [1, 2];
}
class Counter extends Base
{
    protected static $count = 3;
    public static $label = "made";
    public static function bump()
    {
        self::$count++;
        return self::$count;
    }
}
class Loud
{
    public $x = 1;
    public function __debugInfo()
    {
        echo "debugInfo ran\n";
        return ['y' => 2];
    }
}
$store = new SplObjectStorage();
$store->attach(new stdClass());
$when = new DateTimeImmutable('2020-01-02 03:04:05', new DateTimeZone('UTC'));
$loud = new Loud();
$p = new Point(3);
echo Counter::bump(), "\n";
final class Point
{
    public function __construct(public readonly int $x)
    {
    }
}
