<?php
// Parses a library file of about 500 lines and prints it back with Debian's
// php-parser (nikic/php-parser).
require '/usr/share/php/PhpParser/autoload.php';

$file = $argv[1] ?? '/usr/share/php/Twig/Lexer.php';
$code = file_get_contents($file);
$parser = (new \PhpParser\ParserFactory())->create(\PhpParser\ParserFactory::PREFER_PHP7);
$ast = $parser->parse($code);
$printed = (new \PhpParser\PrettyPrinter\Standard())->prettyPrintFile($ast);
if ($argc > 99) {
    echo "unused\n";  // breakpoint: never reached
}
echo 'parser: ', substr_count($code, "\n"), ' lines in, ', count($ast), ' top-level nodes, ',
    substr_count($printed, "\n"), " lines out\n";
