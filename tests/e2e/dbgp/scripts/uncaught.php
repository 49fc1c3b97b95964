<?php
xdebug_notify(["n" => 1]);
throw new LogicException("gone");
