<?php
function add($a, $b)
{
    $sum = $a + $b;
    return $sum;
}

class Shape
{
    private $w;
    protected $h;
    public static $made = 0;

    public function __construct($w, $h)
    {
        $this->w = $w;
        $this->h = $h;
        self::$made++;
    }

    public function area()
    {
        return $this->w * $this->h;
    }
}
