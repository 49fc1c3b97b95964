<?php
// A loop without statements in its body: only the engine's interrupt reaches it.
while (true) {
}
