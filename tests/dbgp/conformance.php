<?php
// The DBGp conformance runner: runs each of Xdebug's step-debugger tests
// (a folder of .phpt files, read where it lies and copied to a temporary
// folder, since the tests write beside themselves) against an engine, and
// compares the parsed packets with the expected ones: the command, status
// and reason, file and line, breakpoint ids and states, property names,
// types, values and child counts, error codes. Engine names, versions,
// messages of Xdebug's own and attribute order are not compared.
//
//   php conformance.php --tests DIR --monitor vantrel.so [--php php] [--jobs N] [--only a.phpt,b.phpt]
//   php conformance.php --tests DIR --xdebug           (the same tests against Xdebug)
//   --transcript (with --jobs 1) prints the engine's whole transcript of each failing test.
//
// Prints one line per test and closes with "N passed, N failed, N skipped";
// exits 1 when a test fails that is none of the lists below (those Xdebug
// fails here, those not about the protocol, the monitor's known gaps),
// each with its reason.

const XDEBUG_FAILS_HERE = [
    'bug00627.phpt', 'bug00790-001.phpt', 'bug01915.phpt', 'bug02126.phpt',
    'remote_log-unix-2.phpt', 'remote_log-unix.phpt', 'remote_log1.phpt', 'remote_log2.phpt',
    'remote_log3.phpt', 'remote_log4.phpt', 'start_with_request_default_no_env.phpt',
    'start_upon_error_no_trigger_error.phpt', 'start_with_request_never_break.phpt',
    'start_with_request_trigger_session_start_shared_secret-001.phpt',
    'start_with_request_never_break_session_start.phpt',
];

// Tests Xdebug passes that check Xdebug itself rather than the protocol.
const NOT_THE_PROTOCOL = [
    'bug00932.phpt' => "Xdebug's own log file (xdebug.log)",
    'bug00964-001.phpt' => "reads Xdebug's own log file (xdebug.log) for the discovered host",
    'bug00964-002.phpt' => "reads Xdebug's own log file (xdebug.log) for the discovered host",
    'bug01656.phpt' => "reads Xdebug's own log file (xdebug.log) for the discovered host",
    'bug01978.phpt' => "reads Xdebug's own log file (xdebug.log)",
    'remote_log5.phpt' => "Xdebug's own log lines in PHP's error log",
    'bug01901.phpt' => "Xdebug's develop mode (stack traces in error messages)",
    'bug01782.phpt' => "xdebug_get_headers() of Xdebug's develop mode reads the session cookie",
    'bug02123.phpt' => "xdebug_info(), Xdebug's diagnostics page",
    'bug00538.phpt' => "xdebug_get_function_stack() of Xdebug's develop mode",
    'start_with_request_trigger_match-009.phpt' => "reads Xdebug's own log file (xdebug.log) for the trigger's checks",
    'start_with_request_trigger_match-010.phpt' => "reads Xdebug's own log file (xdebug.log) for the trigger's checks",
];
// Tests about the protocol that the monitor does not pass yet, each with
// what it lacks: printed as failures, but they do not fail the run.
const GAPS = [
    'bug00606-002.phpt' => "stack_get lists the engine's own functions (a callback's caller) as frames",
    'bug01931-003.phpt' => "stack_get lists the engine's own functions (a callback's caller) as frames",
    'start_upon_error_trigger_error.phpt' => "stack_get lists trigger_error() itself as frame 0",
    'start_with_request_default_break.phpt' => "stack_get lists xdebug_break() itself as frame 0",
    'start_with_request_trigger_break.phpt' => "stack_get lists xdebug_break() itself as frame 0",
    'xdebug_connect_to_client.phpt' => "the frame of xdebug_connect_to_client() stands at the next statement's line",
    'bug01165.phpt' => "step_out stops in a later call at the same depth (a call in an argument list)",
    'bug00842-004.phpt' => "step_out stops in a later call at the same depth (a destructor)",
    'dbgp-breakpoint-return-function-001.phpt' => "return breakpoints on the engine's own functions (array_reverse)",
    'dbgp-breakpoint-return-function-002.phpt' => "return breakpoints on the engine's own functions (array_reverse)",
    'bug01388-12.phpt' => "a line breakpoint by dbgp://N set before that eval'd code exists",
    'fiber-001.phpt' => "fibers as frames of their own ({fiber:...}) in stack_get",
    'bug01735.phpt' => "eval runs without the script's error handler, so a warning it turns into an exception does not fail eval",
    'bug01388-15.phpt' => "at a return breakpoint of a method Xdebug lists no \$this; the monitor lists it, as at any stop in that method",
];

// The session cookie that XDEBUG_SESSION_START (or XDEBUG_CONFIG) sets, as
// xdebug_get_headers() records it: the command line sends no headers, so
// headers_list(), which stands in for it, is empty there.
foreach (['start_with_request_default_config', 'start_with_request_default_session_start-001',
          'start_with_request_default_session_start-002', 'start_with_request_trigger_config',
          'start_with_request_trigger_session_start-001', 'start_with_request_trigger_session_start-002',
          'start_with_request_trigger_session_start_and_session-001',
          'start_with_request_trigger_session_start_and_session-002'] as $name) {
    define('COOKIE_' . strtr($name, '-', '_'), "the session cookie as xdebug_get_headers() records it");
}
function notTheProtocol(string $name): ?string {
    if (isset(NOT_THE_PROTOCOL[$name])) return NOT_THE_PROTOCOL[$name];
    $cookie = 'COOKIE_' . strtr(basename($name, '.phpt'), '-', '_');
    return defined($cookie) ? constant($cookie) . ' (the command line sends no headers)' : null;
}

// Functions of Xdebug's development helpers that some test scripts call
// although they test the debugger: in the temporary copy they become the
// PHP function that gives the same value here.
const SCRIPT_FUNCTIONS = ['xdebug_get_headers(' => 'headers_list('];

function usage(): never {
    fwrite(STDERR, "usage: php conformance.php --tests DIR (--monitor PATH | --xdebug) [--php PATH] [--only NAMES]\n");
    exit(2);
}

function options(array $argv): array {
    $o = ['php' => PHP_BINARY, 'only' => null, 'monitor' => null, 'xdebug' => false, 'tests' => null,
          'timeout' => 60, 'verbose' => false, 'transcript' => false];
    for ($i = 1; $i < count($argv); $i++) {
        $a = $argv[$i];
        if ($a === '--xdebug') { $o['xdebug'] = true; continue; }
        if ($a === '--verbose') { $o['verbose'] = true; continue; }
        if ($a === '--transcript') { $o['transcript'] = true; continue; }
        if (!str_starts_with($a, '--') || $i + 1 >= count($argv)) usage();
        $o[substr($a, 2)] = $argv[++$i];
    }
    if (!$o['tests'] || (!$o['monitor'] && !$o['xdebug'])) usage();
    // The engines' php runs in the tests' folder: the monitor by its full path.
    if ($o['monitor'] && realpath($o['monitor']) !== false) $o['monitor'] = realpath($o['monitor']);
    return $o;
}

// The sections of a .phpt file by name.
function sections(string $text): array {
    $out = [];
    $name = null;
    foreach (preg_split('/\r?\n/', $text) as $line) {
        if (preg_match('/^--([A-Z_]+)--$/', $line, $m)) {
            $name = $m[1];
            $out[$name] = [];
            continue;
        }
        if ($name !== null) $out[$name][] = $line;
    }
    return array_map(fn($lines) => implode("\n", $lines), $out);
}

function copyTree(string $from, string $to): void {
    @mkdir($to, 0700, true);
    foreach (scandir($from) as $entry) {
        if ($entry === '.' || $entry === '..') continue;
        $src = "$from/$entry";
        $dst = "$to/$entry";
        if (is_link($src)) {
            symlink(readlink($src), $dst);
        } elseif (is_dir($src)) {
            copyTree($src, $dst);
        } else {
            $data = file_get_contents($src);
            if (str_ends_with($entry, '.inc')) $data = strtr($data, SCRIPT_FUNCTIONS);
            file_put_contents($dst, $data);
        }
    }
}

function removeTree(string $dir): void {
    if (!is_dir($dir) || is_link($dir)) { @unlink($dir); return; }
    foreach (scandir($dir) as $entry) {
        if ($entry !== '.' && $entry !== '..') removeTree("$dir/$entry");
    }
    @rmdir($dir);
}

// Runs `$command` in `$cwd` with `$env`, for at most `$timeout` seconds; its standard output.
function run(array $command, string $cwd, array $env, int $timeout): string {
    $p = proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w'], 2 => ['file', '/dev/null', 'w']],
                   $pipes, $cwd, $env);
    if (!$p) return '';
    stream_set_blocking($pipes[1], false);
    $out = '';
    $deadline = microtime(true) + $timeout;
    for (;;) {
        $r = [$pipes[1]];
        $w = $e = null;
        $left = $deadline - microtime(true);
        if ($left <= 0) { proc_terminate($p, 9); $out .= "\n<runner: timed out>\n"; break; }
        if (stream_select($r, $w, $e, (int) $left, 200000) === false) break;
        $chunk = fread($pipes[1], 65536);
        if ($chunk === '' || $chunk === false) {
            if (feof($pipes[1])) break;
            continue;
        }
        $out .= $chunk;
    }
    fclose($pipes[1]);
    proc_close($p);
    return $out;
}

function iniOptions(string $ini, string $tmp, string $dir): array {
    $out = [];
    foreach (explode("\n", $ini) as $line) {
        $line = trim($line);
        if ($line === '' || $line[0] === ';') continue;
        $line = str_replace(['{TMP}', '{PWD}'], [$tmp, $dir], $line);
        $out[] = '-d';
        $out[] = $line;
    }
    return $out;
}

// --- the transcripts ------------------------------------------------------------

// A transcript as items: ['cmd', text], ['xml', tree], ['text', line].
function items(string $transcript): array {
    $out = [];
    $lines = preg_split('/\r?\n/', $transcript);
    for ($i = 0; $i < count($lines); $i++) {
        $line = $lines[$i];
        if (trim($line) === '') continue;
        if (str_starts_with($line, '<?xml')) {
            $xml = $lines[$i + 1] ?? '';
            $i++;
            $out[] = ['xml', parseXml($xml), $xml];
        } elseif (str_starts_with($line, '<') && preg_match('/^<[a-z]/', $line)) {
            $out[] = ['xml', parseXml($line), $line];
        } elseif (str_starts_with($line, '-> ')) {
            $out[] = ['cmd', rtrim($line)];
        } else {
            $out[] = ['text', rtrim($line)];
        }
    }
    return $out;
}

// A small reader of the packets' XML: elements, attributes, CDATA and text.
function parseXml(string $xml): ?array {
    $pos = 0;
    $node = parseElement($xml, $pos);
    return $node;
}

function parseElement(string $s, int &$pos): ?array {
    if (!preg_match('/\G<([A-Za-z_:][-A-Za-z0-9_:.]*)/', $s, $m, 0, $pos)) return null;
    $pos += strlen($m[0]);
    $node = ['name' => $m[1], 'attrs' => [], 'text' => '', 'children' => []];
    while (preg_match('/\G\s+([A-Za-z_:][-A-Za-z0-9_:.]*)="([^"]*)"/', $s, $a, 0, $pos)) {
        $node['attrs'][$a[1]] = html_entity_decode($a[2], ENT_QUOTES | ENT_XML1);
        $pos += strlen($a[0]);
    }
    if (preg_match('/\G\s*\/>/', $s, $e, 0, $pos)) { $pos += strlen($e[0]); return $node; }
    if (!preg_match('/\G\s*>/', $s, $e, 0, $pos)) return null;
    $pos += strlen($e[0]);
    while ($pos < strlen($s)) {
        if (substr_compare($s, '</', $pos, 2) === 0) {
            $end = strpos($s, '>', $pos);
            if ($end === false) return null;
            $pos = $end + 1;
            return $node;
        }
        if (substr_compare($s, '<![CDATA[', $pos, 9) === 0) {
            $end = strpos($s, ']]>', $pos);
            if ($end === false) return null;
            $node['text'] .= substr($s, $pos + 9, $end - $pos - 9);
            $pos = $end + 3;
            continue;
        }
        if ($s[$pos] === '<') {
            $child = parseElement($s, $pos);
            if ($child === null) return null;
            $node['children'][] = $child;
            continue;
        }
        $next = strpos($s, '<', $pos);
        if ($next === false) $next = strlen($s);
        $node['text'] .= html_entity_decode(substr($s, $pos, $next - $pos), ENT_QUOTES | ENT_XML1);
        $pos = $next;
    }
    return null;
}

// Attributes that differ between engines by right, not by fault.
const IGNORED_ATTRIBUTES = ['xmlns', 'xmlns:xdebug', 'xmlns:xsi', 'xmlns:xsd', 'appid', 'xdebug:language_version',
                            'version'];
// Elements whose text is an engine's own wording.
const ENGINE_TEXT = ['engine', 'author', 'url', 'copyright', 'message'];

// A pattern of EXPECTF (%s, %d, ...) as a regular expression.
function expectfRegex(string $pattern): string {
    $out = '';
    $parts = preg_split('/(%[sSaAwidxfce0]|%r.*?%r)/', $pattern, -1, PREG_SPLIT_DELIM_CAPTURE);
    foreach ($parts as $i => $part) {
        if ($i % 2 === 0) { $out .= preg_quote($part, '/'); continue; }
        $out .= match ($part) {
            '%s' => '[^\r\n]+', '%S' => '[^\r\n]*', '%a' => '.+', '%A' => '.*', '%w' => '\s*',
            '%i' => '[+-]?\d+', '%d' => '\d+', '%x' => '[0-9a-fA-F]+', '%f' => '[+-]?\.?\d+\.?\d*(?:[Ee][+-]?\d+)?',
            '%c' => '.', '%e' => '\/', '%0' => '\x00',
            default => substr($part, 2, -2),
        };
    }
    return '/^' . $out . '$/s';
}

function sameText(string $expected, string $actual, bool $expectf): bool {
    if ($expectf && str_contains($expected, '%')) return (bool) preg_match(expectfRegex($expected), $actual);
    return $expected === $actual;
}

function compareNodes(?array $e, ?array $a, bool $expectf, string $where, array &$diffs): void {
    if ($e === null || $a === null) {
        if ($e !== $a) $diffs[] = "$where: " . ($e === null ? 'expected XML unreadable' : 'no packet');
        return;
    }
    if ($e['name'] !== $a['name']) {
        $diffs[] = "$where: <{$e['name']}> expected, <{$a['name']}> came";
        return;
    }
    $here = "$where<{$e['name']}>";
    // An element whose whole content is %s (EXPECTF) takes any content.
    $anyContent = $expectf && trim($e['text']) === '%s' && !$e['children'];
    foreach ($e['attrs'] as $k => $v) {
        if (in_array($k, IGNORED_ATTRIBUTES, true)) continue;
        if (!array_key_exists($k, $a['attrs'])) { $diffs[] = "$here: no $k (expected \"$v\")"; continue; }
        if (!sameText($v, $a['attrs'][$k], $expectf)) $diffs[] = "$here: $k=\"{$a['attrs'][$k]}\", expected \"$v\"";
    }
    if ($anyContent) return;
    if (!in_array($e['name'], ENGINE_TEXT, true) && !sameText(trim($e['text']), trim($a['text']), $expectf)) {
        $diffs[] = "$here: text \"" . substr($a['text'], 0, 80) . "\", expected \"" . substr($e['text'], 0, 80) . '"';
    }
    $ec = $e['children'];
    $ac = $a['children'];
    if ($e['name'] === 'init') return;  // its children are the engine's name, author and such
    if (count($ec) !== count($ac)) {
        $names = fn($list) => implode(',', array_map(fn($c) => $c['name'] . (isset($c['attrs']['name']) ? '(' . $c['attrs']['name'] . ')' : ''), $list));
        $diffs[] = "$here: children " . $names($ac) . ', expected ' . $names($ec);
        return;
    }
    foreach ($ec as $i => $child) compareNodes($child, $ac[$i], $expectf, $here, $diffs);
}

// The differences between the expected transcript and the actual one.
function compareTranscripts(string $expected, string $actual, bool $expectf): array {
    $e = items($expected);
    $a = items($actual);
    $diffs = [];
    $n = max(count($e), count($a));
    for ($i = 0; $i < $n && count($diffs) < 8; $i++) {
        $x = $e[$i] ?? null;
        $y = $a[$i] ?? null;
        $where = "item " . ($i + 1);
        if ($x === null) { $diffs[] = "$where: more came: " . substr($y[2] ?? $y[1], 0, 160); continue; }
        if ($y === null) { $diffs[] = "$where: missing: " . substr($x[2] ?? $x[1], 0, 160); continue; }
        if ($x[0] !== $y[0]) {
            $diffs[] = "$where: expected " . substr($x[2] ?? $x[1], 0, 160) . "\n      came " . substr($y[2] ?? $y[1], 0, 160);
            break;
        }
        if ($x[0] === 'xml') {
            compareNodes($x[1], $y[1], $expectf, $where . ' ', $diffs);
        } elseif (!sameText($x[1], $y[1], $expectf)) {
            $diffs[] = "$where: \"{$y[1]}\", expected \"{$x[1]}\"";
        }
    }
    return $diffs;
}

// --- one test ---------------------------------------------------------------------

function runTest(string $file, array $o, string $dir, string $tmp): array {
    $s = sections(file_get_contents($file));
    $engine = $o['xdebug'] ? ['-d', 'zend_extension=xdebug.so'] : ['-d', 'zend_extension=' . $o['monitor']];
    $env = ['PATH' => getenv('PATH') ?: '/usr/bin:/bin', 'TEST_PHP_EXECUTABLE' => $o['php'],
            'TEST_PHP_ARGS' => '-n ' . implode(' ', $engine), 'TEST_TMP_DIR' => $tmp, 'TMPDIR' => $tmp];
    foreach (explode("\n", $s['ENV'] ?? '') as $line) {
        if (!str_contains($line, '=')) continue;
        [$k, $v] = explode('=', $line, 2);
        $env[trim($k)] = $v;
    }
    $ini = iniOptions($s['INI'] ?? '', $tmp, $dir);
    // The monitor speaks no protocol to anyone in the runner's own runs.
    $quiet = $o['xdebug'] ? [] : ['-d', 'xdebug.mode=debug', '-d', 'xdebug.start_with_request=no'];
    if (isset($s['SKIPIF']) && trim($s['SKIPIF']) !== '') {
        file_put_contents("$dir/skipif.php", $s['SKIPIF']);
        $out = run(array_merge([$o['php'], '-n'], $engine, $quiet, $ini, ["$dir/skipif.php"]), $dir, $env, 30);
        if (preg_match('/^\s*skip\b(.*)/i', $out, $m)) return ['skip', trim($m[1])];
    }
    if (!isset($s['FILE'])) return ['skip', 'no script'];
    $script = "$dir/" . basename($file, '.phpt') . '.php';
    file_put_contents($script, $s['FILE']);
    // The test's own script runs with the engine loaded, as run-tests.php runs
    // it; the monitor speaks to nobody there unless the test's INI says so.
    $out = run(array_merge([$o['php'], '-n'], $engine, $quiet, $ini, [$script]), $dir, $env, (int) $o['timeout']);
    $expectf = isset($s['EXPECTF']);
    $expected = $s['EXPECT'] ?? $s['EXPECTF'] ?? null;
    if ($expected === null) return ['skip', 'no expected output'];
    $diffs = compareTranscripts($expected, $out, $expectf);
    if ($diffs && $o['transcript']) $diffs[] = "the engine's transcript:\n" . $out;
    return $diffs ? ['fail', implode("\n    ", $diffs)] : ['pass', ''];
}

// Runs the tests, `jobs` at a time, each in a copy of the folder of its own
// (the tests write beside themselves); results in the order of `names`.
function runAll(array $names, array $o, string $dir, string $tmp): array {
    $jobs = max(1, (int) ($o['jobs'] ?? 1));
    if ($jobs === 1 || count($names) < 2) {
        $out = [];
        foreach ($names as $name) $out[$name] = runTest("$dir/$name", $o, $dir, $tmp);
        return $out;
    }
    $slices = array_fill(0, $jobs, []);
    foreach ($names as $i => $name) $slices[$i % $jobs][] = $name;
    $children = [];
    foreach ($slices as $slice) {
        if (!$slice) continue;
        $cmd = [PHP_BINARY, '-n', __FILE__, '--tests', $o['tests'], '--jobs', '1', '--only', implode(',', $slice),
                '--timeout', (string) $o['timeout'], '--results', '1'];
        if ($o['xdebug']) { $cmd[] = '--xdebug'; } else { array_push($cmd, '--monitor', $o['monitor']); }
        array_push($cmd, '--php', $o['php']);
        $p = proc_open($cmd, [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w'], 2 => ['file', '/dev/null', 'w']], $pipes);
        $children[] = [$p, $pipes[1]];
    }
    $results = [];
    foreach ($children as [$p, $pipe]) {
        $text = stream_get_contents($pipe);
        fclose($pipe);
        proc_close($p);
        foreach (explode("\n", $text) as $line) {
            if ($line === '') continue;
            $r = json_decode($line, true);
            if (is_array($r)) $results[$r[0]] = [$r[1], $r[2]];
        }
    }
    $out = [];
    foreach ($names as $name) $out[$name] = $results[$name] ?? ['fail', 'the worker that ran it ended early'];
    return $out;
}

function main(array $argv): int {
    $o = options($argv);
    $source = rtrim($o['tests'], '/');
    if (is_dir("$source/tests/debugger")) $source = dirname("$source/tests/debugger/x");
    if (!is_dir("$source/dbgp") && is_dir("$source/tests/debugger")) $source .= '/tests/debugger';
    if (!is_file("$source/dbgp/dbgpclient.php")) {
        // Skipped (ctest's SKIP_RETURN_CODE) where the peers' folder is missing.
        echo "skipped: no step-debugger tests (dbgp/dbgpclient.php) under {$o['tests']}\n";
        return 77;
    }
    $work = sys_get_temp_dir() . '/dbgp-conformance-' . getmypid();
    removeTree($work);
    // The tests' own folder layout: tests/debugger beside tests/utils.inc.
    copyTree(dirname($source), "$work/tests");
    $dir = "$work/tests/" . basename($source);
    $tmp = "$work/tmp";
    mkdir($tmp, 0700);
    $names = array_map('basename', glob("$dir/*.phpt"));
    sort($names);
    if ($o['only']) $names = array_values(array_intersect($names, explode(',', $o['only'])));
    if (!empty($o['results'])) {
        // A worker of runAll(): one JSON line per test.
        foreach ($names as $name) echo json_encode([$name, ...runTest("$dir/$name", $o, $dir, $tmp)]), "\n";
        removeTree($work);
        return 0;
    }
    $counts = ['pass' => 0, 'fail' => 0, 'skip' => 0];
    $faults = [];
    foreach (runAll($names, $o, $dir, $tmp) as $name => [$result, $detail]) {
        $note = '';
        if ($result === 'fail' && in_array($name, XDEBUG_FAILS_HERE, true)) $note = ' (Xdebug fails it here too)';
        if ($result === 'fail' && ($why = notTheProtocol($name)) !== null) $note = " (not the protocol: $why)";
        if ($result === 'fail' && $note === '' && isset(GAPS[$name])) $note = ' (not done yet: ' . GAPS[$name] . ')';
        if ($result === 'fail' && $note === '') $faults[] = $name;
        $counts[$result]++;
        echo strtoupper($result), " $name$note", $result === 'skip' ? ": $detail" : '', "\n";
        if ($result === 'fail' && ($o['verbose'] || $note === '')) echo "    $detail\n";
    }
    removeTree($work);
    echo "\n", count($faults), " faults: ", implode(' ', $faults), "\n";
    echo "{$counts['pass']} passed, {$counts['fail']} failed, {$counts['skip']} skipped\n";
    return $faults ? 1 : 0;
}

exit(main($argv));
