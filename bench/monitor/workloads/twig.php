<?php
// Renders a small page template 4,500 times with Debian's php-twig.
require '/usr/share/php/Twig/autoload.php';

$templates = [
    'base.twig' => "<html><head><title>{% block title %}{% endblock %}</title></head>"
        . "<body>{% block body %}{% endblock %}</body></html>\n",
    'page.twig' => "{% extends 'base.twig' %}{% block title %}{{ title|upper }}{% endblock %}"
        . "{% block body %}<ul>{% for item in items %}<li class=\"{{ cycle(['odd', 'even'], loop.index0) }}\">"
        . "{{ loop.index }}. {{ item.name|title }}: {{ item.price|number_format(2) }}"
        . "{% if item.tags %} [{{ item.tags|join(', ') }}]{% endif %}</li>{% endfor %}</ul>"
        . "{{ include('footer.twig') }}{% endblock %}",
    'footer.twig' => "<footer>{{ items|length }} items, total {{ total|number_format(2) }}</footer>\n",
];
$twig = new \Twig\Environment(new \Twig\Loader\ArrayLoader($templates), ['autoescape' => 'html']);

$items = [];
for ($i = 0; $i < 40; $i++) {
    $items[] = ['name' => "item number $i", 'price' => $i * 1.25, 'tags' => $i % 3 ? ['a', 'b'] : []];
}
$total = array_sum(array_column($items, 'price'));
$length = 0;
for ($n = 0; $n < 4500; $n++) {
    $length += strlen($twig->render('page.twig', ['title' => "page $n", 'items' => $items, 'total' => $total]));
}
if ($argc > 99) {
    echo "unused\n";  // breakpoint: never reached
}
echo "twig: $n renders, $length bytes\n";
