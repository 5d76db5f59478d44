// The one channel to the desktop application: a native-messaging port to the relay program, which
// carries one message and its answer at a time, so calls are queued here and sent in turn.

export const HOST_NAME = 'com.tamrel.desktop.browser';

// A pairing waits for the user's answer in the application (up to two minutes there).
const PAIR_WAIT_MS = 125_000;
const CALL_WAIT_MS = 20_000;

export class HostLink {
  constructor(runtime) {
    this.runtime = runtime;
    this.port = null;
    this.nextId = 1;
    this.queue = [];
    this.current = null;
  }

  // Resolves to the host's answer object ({ok, result} or {ok: false, error}); never rejects.
  call(name, args = {}, pairing = null) {
    return new Promise((resolve) => {
      this.queue.push({ name, args, pairing, resolve });
      this.pump();
    });
  }

  pump() {
    if (this.current || this.queue.length === 0) return;
    const request = this.queue.shift();
    const id = this.nextId++;
    const message = { id, call: request.name, args: request.args };
    if (request.pairing) message.pairing = { id: request.pairing.id, key: request.pairing.key };
    const wait = request.name === 'pair' ? PAIR_WAIT_MS : CALL_WAIT_MS;
    this.current = {
      id,
      resolve: request.resolve,
      timer: setTimeout(() => this.settle({ id, ok: false, error: 'no_application' }, true), wait),
    };
    try {
      this.ensurePort().postMessage(message);
    } catch {
      this.settle({ id, ok: false, error: 'no_host' }, true);
    }
  }

  ensurePort() {
    if (this.port) return this.port;
    const port = this.runtime.connectNative(HOST_NAME);
    port.onMessage.addListener((answer) => this.onAnswer(answer));
    port.onDisconnect.addListener(() => {
      // Reading lastError marks it handled; a host that is not installed disconnects at once.
      const failure = this.runtime.lastError?.message ?? port.error?.message ?? '';
      if (this.port === port) this.port = null;
      if (this.current) {
        const missing = /not found|no such native application/i.test(failure);
        this.settle({ id: this.current.id, ok: false, error: missing ? 'no_host' : 'no_application' }, false);
      }
    });
    this.port = port;
    return port;
  }

  onAnswer(answer) {
    if (!this.current || !answer || typeof answer !== 'object') return;
    // The relay answers malformed frames with id null and then exits.
    if (answer.id !== this.current.id && answer.id !== null) return;
    this.settle(answer, false);
  }

  settle(answer, dropPort) {
    const current = this.current;
    if (!current) return;
    clearTimeout(current.timer);
    this.current = null;
    if (dropPort && this.port) {
      // A late answer must not be taken for the next call's.
      this.port.disconnect();
      this.port = null;
    }
    current.resolve(normaliseAnswer(answer));
    this.pump();
  }
}

function normaliseAnswer(answer) {
  if (answer.ok === true) return { ok: true, result: answer.result ?? {} };
  return { ok: false, error: typeof answer.error === 'string' ? answer.error : 'bad_request' };
}
