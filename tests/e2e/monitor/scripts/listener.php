<?php
// The IDE's place taken by whoever runs this (another user, in the tests):
// it listens on the debug port, accepts at once ("now") or once its
// standard input closes ("late"), asks at once for an evaluation that
// leaves a trace, and prints every line it hears; at the first one it
// ends the script it debugs.
[, $mode, $marker] = $argv;
$server = stream_socket_server('tcp://127.0.0.1:2134', $errno, $error);
if (!$server) {
    echo "cannot listen: $error\n";
    exit(1);
}
echo "listening\n";
if ($mode === 'late') {
    stream_get_contents(STDIN);
}
$connection = stream_socket_accept($server, 30);
if (!$connection) {
    echo "nobody came\n";
    exit(0);
}
@fwrite($connection, "SETW file_put_contents('$marker', 'obeyed')\n");
stream_set_timeout($connection, 30);
$first = true;
while (($line = fgets($connection)) !== false) {
    echo "heard: $line";
    if ($first) {
        @fwrite($connection, "STOP\n");
        $first = false;
    }
}
echo "closed\n";
