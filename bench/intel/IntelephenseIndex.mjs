// Indexes a folder with intelephense (a PHP language server for VS Code)
// as its editor would, and prints what it took, for bench_index:
//   "ms=T peak_kb=M"
// T is the milliseconds from the workspace's initialization to its
// "indexingEnded" notification, M the server process's peak resident
// memory (VmHWM).
//
//   node IntelephenseIndex.mjs INTELEPHENSE_JS FOLDER STORAGE_DIR
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [server, folder, storage] = process.argv.slice(2);
const child = spawn(process.execPath, ['--max-old-space-size=4096', server, '--stdio'],
                    { stdio: ['pipe', 'pipe', 'inherit'] });
let nextId = 1;
const send = (message) => {
  const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...message }), 'utf8');
  child.stdin.write(`Content-Length: ${body.length}\r\n\r\n`);
  child.stdin.write(body);
};
const request = (method, params) => send({ id: nextId++, method, params });
const notify = (method, params) => send({ method, params });

let started = 0;
let buffer = Buffer.alloc(0);
const peakKb = () => {
  const status = readFileSync(`/proc/${child.pid}/status`, 'utf8');
  const m = /VmHWM:\s+(\d+)/.exec(status);
  return m ? Number(m[1]) : -1;
};
const finish = (text, code) => {
  process.stdout.write(text + '\n');
  child.kill('SIGKILL');
  process.exit(code);
};
const timer = setTimeout(() => finish('timeout', 1), 600000);

child.stdout.on('data', (chunk) => {
  buffer = Buffer.concat([buffer, chunk]);
  for (;;) {
    const head = buffer.indexOf('\r\n\r\n');
    if (head < 0) return;
    const m = /Content-Length: (\d+)/i.exec(buffer.subarray(0, head).toString());
    const length = Number(m[1]);
    if (buffer.length < head + 4 + length) return;
    const message = JSON.parse(buffer.subarray(head + 4, head + 4 + length).toString('utf8'));
    buffer = buffer.subarray(head + 4 + length);
    if (message.id !== undefined && message.method) {
      // A request of the server's (configuration, registrations): answered empty.
      send({ id: message.id, result: message.method === 'workspace/configuration' ? (message.params.items || []).map(() => null) : null });
    } else if (message.id === 1) {
      started = Date.now();
      notify('initialized', {});
    } else if (message.method === 'indexingEnded') {
      clearTimeout(timer);
      const ms = Date.now() - started;
      finish(`ms=${ms} peak_kb=${peakKb()}`, 0);
    }
  }
});
child.on('exit', (code) => finish(`exited ${code}`, 1));

const root = pathToFileURL(folder).href;
request('initialize', {
  processId: process.pid,
  rootUri: root,
  capabilities: { workspace: { configuration: true, workspaceFolders: true } },
  workspaceFolders: [{ uri: root, name: 'bench' }],
  initializationOptions: { storagePath: storage, globalStoragePath: storage, clearCache: true },
});
