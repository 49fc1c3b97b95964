<?php
$n = 1;
throw new LogicException("gone");
