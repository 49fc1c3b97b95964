<?php
spl_autoload_register(function ($name) {
    $loaded = $name;
    class Lazy {
        public function __toString(): string {
            $text = "lazy";
            return $text;
        }
        public function __get($n) {
            $got = $n;
            return 7;
        }
        public function __destruct() {
            $gone = 1;
        }
    }
});
$o = new Lazy();
$s = "is " . $o;
$v = $o->missing;
$o = null;
echo "$s $v\n";
register_shutdown_function(function () {
    $late = 1;
});
$kept = new Lazy();
