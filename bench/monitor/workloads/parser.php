<?php
// Parses every file of Debian's php-parser (nikic/php-parser, about 250
// files), resolves the names in it and prints it back.
require '/usr/share/php/PhpParser/autoload.php';

$root = $argv[1] ?? '/usr/share/php/PhpParser';
$files = [];
$walk = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($root, FilesystemIterator::SKIP_DOTS));
foreach ($walk as $file) {
    if (substr((string) $file, -4) === '.php') {
        $files[] = (string) $file;
    }
}
sort($files);
$parser = (new \PhpParser\ParserFactory())->create(\PhpParser\ParserFactory::PREFER_PHP7);
$traverser = new \PhpParser\NodeTraverser();
$traverser->addVisitor(new \PhpParser\NodeVisitor\NameResolver());
$printer = new \PhpParser\PrettyPrinter\Standard();
$in = 0;
$nodes = 0;
$out = 0;
foreach ($files as $file) {
    $code = file_get_contents($file);
    $ast = $traverser->traverse($parser->parse($code));
    $in += substr_count($code, "\n");
    $nodes += count($ast);
    $out += substr_count($printer->prettyPrintFile($ast), "\n");
}
if ($argc > 99) {
    echo "unused\n";  // breakpoint: never reached
}
echo 'parser: ', count($files), " files, $in lines in, $nodes top-level nodes, $out lines out\n";
