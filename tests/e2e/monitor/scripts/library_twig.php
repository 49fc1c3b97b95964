<?php
// Renders a small template three times with Debian's php-twig.
require '/usr/share/php/Twig/autoload.php';

$twig = new \Twig\Environment(new \Twig\Loader\ArrayLoader([
    'page.twig' => "{% for item in items %}{{ loop.index }}. {{ item|title }}\n{% endfor %}"
        . "{{ items|length }} items\n",
]), ['autoescape' => 'html']);
for ($n = 0; $n < 3; $n++) {
    echo $twig->render('page.twig', ['items' => ["one $n", "two", "three"]]);
}
