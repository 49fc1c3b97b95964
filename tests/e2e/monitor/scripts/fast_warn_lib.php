<?php
function warn_me() {
    return $missing + 1;
}
