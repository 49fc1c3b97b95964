<?php
// Converts about 450 KB of markdown to HTML with Debian's php-league-commonmark.
require '/usr/share/php/League/CommonMark/autoload.php';

$section = "## Section %d\n\nSome *emphasis*, some **strong** text and `code`, a [link](https://example.org/%d)"
    . " and an autolink <https://example.com/x%d>.\n\n- first item\n- second item with _more_ text\n"
    . "  1. nested\n  2. list\n\n> A quote\n> over two lines.\n\n```php\n<?php echo %d;\n```\n\n"
    . "| a | b |\n|---|---|\n| %d | x |\n\n";
$markdown = "# A long document\n\n";
for ($i = 0; strlen($markdown) < 450000; $i++) {
    $markdown .= sprintf($section, $i, $i, $i, $i, $i);
}
$converter = new \League\CommonMark\CommonMarkConverter();
$html = (string) $converter->convert($markdown);
if ($argc > 99) {
    echo "unused\n";  // breakpoint: never reached
}
echo 'commonmark: ', strlen($markdown), ' bytes in, ', strlen($html), " bytes out\n";
