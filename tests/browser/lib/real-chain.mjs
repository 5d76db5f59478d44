// The real chain behind the extension: the development server on loopback with a fresh account, the
// application from the build folder signed in under the session's X display, and its native-messaging
// host. The command line (its own device) seeds items and reads back what the browser saved; the
// application's own window is read through its accessibility tree. The server takes the application's
// built-in port, so only one such chain runs on a machine at a time.

import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { waitFor } from './shadow.mjs';

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
const EMAIL = 'browser@tamrel.example';
const PASSWORD = 'browser-e2e-2026';
// The application's compiled-in origin: the development server must listen there.
const ORIGIN = 'https://127.0.0.1:8443';

// `logins` ({name, username, password, url}) are in the vault when the application first opens it.
export async function startRealChain({ buildDir, caDir, items = 0, logins = [] }) {
  const data = mkdtempSync(join(tmpdir(), 'tamrel-browser-e2e-'));
  const server = `${buildDir}/server/tamrel-devserver`;
  const cli = `${buildDir}/cli/tamrel-cli`;
  const app = `${buildDir}/app/tamrel`;
  // A benchmark's account comes filled with realistic items.
  const account = items > 0 ? ['provision', '--items', String(items)] : ['add-account'];
  await run(server, [...account, '--data', data, '--ca-dir', caDir, '--email', EMAIL, '--password', PASSWORD]);
  // Every process started here ends with the chain, also when starting it fails half way.
  const children = [];
  const start = (...args) => {
    const child = spawn(...args);
    children.push(child);
    return child;
  };
  const stopAll = () => {
    for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  };
  try {
    return await startProcesses();
  } catch (error) {
    stopAll();
    throw error;
  }

  async function startProcesses() {
    const serverProcess = start(server, ['serve', '--data', data, '--ca-dir', caDir, '--port', '8443'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let serverLog = '';
    serverProcess.stdout.on('data', (chunk) => (serverLog += chunk));
    serverProcess.stderr.on('data', (chunk) => (serverLog += chunk));
    await waitFor(() => serverLog.includes('listening') || serverProcess.exitCode !== null, 'the development server');
    if (serverProcess.exitCode !== null) throw new Error(`the development server did not start on ${ORIGIN}: ${serverLog}`);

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
    // Added before the application signs in, so that its first sync already brings them.
    for (const { name, username, password, url } of logins)
      await tamrelCli(['add', '--name', name, '--username', username, '--url', url, '--secret', 'password'], `${PASSWORD}\n${password}\n`);

    // The desktop's screen saver, which the application's lock monitor asks whether the screen is locked.
    const saver = start('/usr/bin/python3', [join(here, 'screen-saver.py')], { stdio: ['pipe', 'pipe', 'inherit'] });
    const saverLines = [];
    saver.stdout.on('data', (chunk) => saverLines.push(...chunk.toString().split('\n').filter(Boolean)));
    await waitFor(() => saverLines.includes('ready'), 'the screen saver stand-in');
    const tellSaver = async (state) => {
      const seen = saverLines.length;
      saver.stdin.write(`${state}\n`);
      await waitFor(() => saverLines.slice(seen).includes(state), `the screen saver ${state}`);
    };

    // The application's window is read through the accessibility bus, as a screen reader would.
    await run('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
      'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled', 'variant:boolean:true']);
    const appProcess = start(app, ['--ca-file', join(caDir, 'ca.pem')], {
      stdio: ['ignore', 'ignore', 'pipe'],
      env: { ...process.env, TAMREL_REDUCED_MOTION: '1', QT_LINUX_ACCESSIBILITY_ALWAYS_ON: '1' },
    });
    let appLog = '';
    appProcess.stderr.on('data', (chunk) => (appLog += chunk));
    const xdotool = (...args) => run('xdotool', args);
    const signIn = async (fields) => {
      const { stdout } = await xdotool('search', '--sync', '--onlyvisible', '--name', 'Tamrel');
      const window = stdout.trim().split('\n')[0];
      // No window manager runs under the test's X server: focus the window directly and type through XTEST.
      await xdotool('windowfocus', '--sync', window);
      for (const [index, value] of fields.entries()) {
        if (index > 0) await xdotool('key', 'Tab');
        await xdotool('type', '--delay', '20', value);
      }
      await xdotool('key', 'Return');
    };
    // The application's state as its browser host reports it: what the extension would be told.
    const hostPath = `${buildDir}/browserhost/tamrel-browser-host`;
    const appState = () =>
      new Promise((resolve) => {
        const host = spawn(hostPath, [], { stdio: ['pipe', 'pipe', 'ignore'] });
        const chunks = [];
        host.stdout.on('data', (chunk) => chunks.push(chunk));
        host.on('close', () => {
          const answer = Buffer.concat(chunks);
          try {
            const parsed = JSON.parse(answer.subarray(4, 4 + answer.readUInt32LE(0)).toString());
            resolve(parsed.ok ? parsed.result.state : parsed.error);
          } catch {
            resolve(null);
          }
        });
        const message = Buffer.from(JSON.stringify({ id: 1, call: 'status' }));
        const length = Buffer.alloc(4);
        length.writeUInt32LE(message.length);
        host.stdin.end(Buffer.concat([length, message]));
      });
    const accessibility = (...args) => run('/usr/bin/python3', [join(here, 'app-accessibility.py'), ...args]);
    const stateIs = (wanted, what) => waitFor(async () => (await appState()) === wanted, what, 60_000);
    await stateIs('signed-out', 'the application to start');
    await signIn([EMAIL, PASSWORD]);
    await stateIs('unlocked', `the application to sign in\n${appLog}`);
    // A first sign-in opens the tour over the vault.
    await waitFor(() => accessibility('press', 'Skip').then(() => true, () => false), 'the tour', 20_000);

    return {
      hostPath,
      async confirmPairing(code) {
        const { stdout } = await xdotool('search', '--sync', '--name', code);
        const window = stdout.trim().split('\n')[0];
        await new Promise((resolve) => setTimeout(resolve, 1200));
        await xdotool('windowfocus', '--sync', window, 'key', 'Return');
      },
      async setAutoSave(on) {
        await tamrelCli(['auto-save', '--logins', on ? 'on' : 'off']);
      },
      // The screen locks; the application's lock monitor notices at its next look and locks the vault.
      // `locked` tells when that happened, as the caller sees it.
      async lock(locked) {
        await tellSaver('locked');
        await locked();
        await tellSaver('unlocked');
      },
      async unlock() {
        await signIn([PASSWORD]);
      },
      // The texts of the review block the application shows now (its heading `heading`); [] while none.
      async reviewBlock(heading) {
        const { stdout } = await accessibility('texts', heading);
        return stdout.split('\n').filter(Boolean);
      },
      async findLogin(username) {
        const listed = JSON.parse(await tamrelCli(['--json', 'list', '--search', username]));
        const items = Array.isArray(listed) ? listed : listed.items ?? [];
        const item = items.find((entry) => entry.subtitle === username);
        if (!item) return null;
        const shown = JSON.parse(await tamrelCli(['--json', 'show', item.id, '--reveal']));
        return { password: shown.data?.password, needsReview: item.needsReview };
      },
      // Ends every process; throws when the application reported a sanitizer finding on its way (the
      // sanitized build's run of this test watches the application too).
      async stop() {
        const exited = new Promise((resolve) => (appProcess.exitCode !== null ? resolve() : appProcess.once('close', resolve)));
        stopAll();
        await exited;
        const finding = appLog.match(/(ERROR: (Address|Leak)Sanitizer|runtime error:)[^]*/);
        if (finding) throw new Error(`the application reported:\n${finding[0]}`);
      },
      log: () => `${serverLog}\n${appLog}`,
    };
  }
}

export function readCa(caDir) {
  return readFileSync(join(caDir, 'ca.pem'));
}
