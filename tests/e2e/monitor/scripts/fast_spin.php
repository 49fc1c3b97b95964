<?php
echo "spin\n";
while (true) {}
