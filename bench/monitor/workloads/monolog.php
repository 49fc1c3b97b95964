<?php
// Writes 100,000 log records through Debian's php-monolog: a line formatter on
// a stream handler, a processor and a context with values.
require '/usr/share/php/Monolog/autoload.php';

use Monolog\Formatter\LineFormatter;
use Monolog\Handler\StreamHandler;
use Monolog\Logger;
use Monolog\Processor\PsrLogMessageProcessor;

$stream = fopen('php://memory', 'w+');
$handler = new StreamHandler($stream, Logger::DEBUG);
$handler->setFormatter(new LineFormatter("[%datetime%] %channel%.%level_name%: %message% %context%\n", 'Y-m-d'));
$log = new Logger('bench');
$log->pushHandler($handler);
$log->pushProcessor(new PsrLogMessageProcessor());
for ($i = 0; $i < 100000; $i++) {
    $log->info('Order {id} for {user}', ['id' => $i, 'user' => "user$i", 'items' => [$i, $i + 1]]);
}
rewind($stream);
$lines = substr_count(stream_get_contents($stream), "\n");
if ($argc > 99) {
    echo "unused\n";  // breakpoint: never reached
}
echo "monolog: $lines lines\n";
