<?php
echo extension_loaded("xdebug") ? "yes" : "no";
