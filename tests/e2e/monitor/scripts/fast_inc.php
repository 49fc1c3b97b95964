<?php
$n = $n + 1;
