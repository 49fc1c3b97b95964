<?php
#[AllowDynamicProperties]
class P {
    public $pub = 1;
    protected $pro = [2];
    private $priv = "3";
    public int $typed;
    public $gone = 4; public static $first = 0, $shared = 5;
    function inside($p) {
        $t = $this->priv . $this->pro[0] . $this->pub . $p->priv;
        return $t;
    }
}
function f() {
    $arr = ['k' => 'v', 5 => 'five', '7' => 'seven', 'n' => [1, 2]];
    $s = "hello";
    $o = new P();
    unset($o->gone);
    $o->dyn = "d";
    $a = $arr['k'] . $arr[5] . $arr['7'] . ($arr['none'] ?? '') . $s[1] . $s[-1] . ($s[9] ?? '');
    $b = $o->pub . $o->dyn . ($o->missing ?? '') . ($o->shared ?? '') . ($o->typed ?? '') . ($o->gone ?? '') . $arr['n'][1];
    $c = $o->inside($o) . ($o->priv ?? '');
    return $a . $b . $c . $GLOBALS['g'] . $_SERVER['argc'];
}
$g = "G";
echo f(), "\n";
