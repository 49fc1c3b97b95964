<?php
// HTML with embedded PHP (F12 switches the highlighter to HTML).
$title = 'Fruit prices';
?>
<html>
<head><title><?= htmlspecialchars($title) ?></title></head>
<body>
<h1><?= htmlspecialchars($title) ?></h1>
<ul>
<?php foreach ($fruit as $name => $net): ?>
  <li><?= $name ?>: <?= format_price(price_with_tax($net)) ?></li>
<?php endforeach; ?>
</ul>
</body>
</html>
