// The real chain behind the extension: the development server on loopback with a fresh account, the
// application from the build folder signed in under the session's X display, and its native-messaging
// host. The command line (its own device) seeds items and reads back what the browser saved.

import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { waitFor } from './shadow.mjs';

const run = promisify(execFile);
const EMAIL = 'browser@tamrel.example';
const PASSWORD = 'browser-e2e-2026';
// The application's compiled-in origin: the development server must listen there.
const ORIGIN = 'https://127.0.0.1:8443';

export async function startRealChain({ buildDir, caDir, items = 0 }) {
  const data = mkdtempSync(join(tmpdir(), 'tamrel-browser-e2e-'));
  const server = `${buildDir}/server/tamrel-devserver`;
  const cli = `${buildDir}/cli/tamrel-cli`;
  const app = `${buildDir}/app/tamrel`;
  // A benchmark's account comes filled with realistic items.
  const account = items > 0 ? ['provision', '--items', String(items)] : ['add-account'];
  await run(server, [...account, '--data', data, '--ca-dir', caDir, '--email', EMAIL, '--password', PASSWORD]);
  const serverProcess = spawn(server, ['serve', '--data', data, '--ca-dir', caDir, '--port', '8443'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let serverLog = '';
  serverProcess.stdout.on('data', (chunk) => (serverLog += chunk));
  serverProcess.stderr.on('data', (chunk) => (serverLog += chunk));
  await waitFor(() => serverLog.includes('listening'), 'the development server');

  const cliArgs = ['--server', ORIGIN, '--ca-file', join(caDir, 'ca.pem'), '--profile', 'browser-e2e'];
  const tamrelCli = (args, input = `${PASSWORD}\n`) =>
    new Promise((resolve, reject) => {
      const child = spawn(cli, [...cliArgs, '--password-stdin', ...args], { stdio: ['pipe', 'pipe', 'pipe'] });
      let out = '';
      let err = '';
      child.stdout.on('data', (c) => (out += c));
      child.stderr.on('data', (c) => (err += c));
      child.on('close', (code) => (code === 0 ? resolve(out) : reject(new Error(`tamrel-cli ${args[0]}: ${err}`))));
      child.stdin.end(input);
    });
  await tamrelCli(['login', EMAIL]);

  const appProcess = spawn(app, [], { stdio: 'ignore', env: { ...process.env, TAMREL_REDUCED_MOTION: '1' } });
  const xdotool = (...args) => run('xdotool', args);
  const signIn = async (fields) => {
    const { stdout } = await xdotool('search', '--sync', '--onlyvisible', '--name', 'Tamrel');
    const window = stdout.trim().split('\n')[0];
    await xdotool('windowactivate', '--sync', window);
    for (const [index, value] of fields.entries()) {
      if (index > 0) await xdotool('key', '--window', window, 'Tab');
      await xdotool('type', '--window', window, '--delay', '20', value);
    }
    await xdotool('key', '--window', window, 'Return');
  };
  await signIn([EMAIL, PASSWORD]);

  return {
    hostPath: `${buildDir}/cli/tamrel-browser-host`,
    async seedLogin({ name, username, password, url }) {
      await tamrelCli(['add', '--name', name, '--username', username, '--url', url, '--secret', 'password'], `${PASSWORD}\n${password}\n`);
    },
    async confirmPairing(code) {
      const { stdout } = await xdotool('search', '--sync', '--name', code);
      const window = stdout.trim().split('\n')[0];
      await new Promise((resolve) => setTimeout(resolve, 1200));
      await xdotool('windowactivate', '--sync', window, 'key', '--window', window, 'Return');
    },
    async setAutoSave(on) {
      await tamrelCli(['auto-save', '--logins', on ? 'on' : 'off']);
    },
    // The application locks when the machine seems to have slept: a pause of its process longer than
    // the lock monitor's 20 seconds looks exactly like that.
    async lock() {
      appProcess.kill('SIGSTOP');
      await new Promise((resolve) => setTimeout(resolve, 23_000));
      appProcess.kill('SIGCONT');
      await new Promise((resolve) => setTimeout(resolve, 3_000));
    },
    async unlock() {
      await signIn([PASSWORD]);
    },
    async findLogin(username) {
      const listed = JSON.parse(await tamrelCli(['--json', 'list', '--search', username]));
      const items = Array.isArray(listed) ? listed : listed.items ?? [];
      const item = items.find((entry) => entry.username === username);
      if (!item) return null;
      const shown = JSON.parse(await tamrelCli(['--json', 'show', item.id, '--reveal']));
      return { password: shown.password ?? shown.item?.password, needsReview: shown.needsReview ?? shown.item?.needsReview };
    },
    async stop() {
      appProcess.kill('SIGTERM');
      serverProcess.kill('SIGTERM');
    },
    log: () => serverLog,
  };
}

export function readCa(caDir) {
  return readFileSync(join(caDir, 'ca.pem'));
}
