// The toolbar popup: the application's state, pairing, the page's logins and a search over all of them,
// copying, opening in the application, and the password generator.

import { newPairingCode } from '../src/pairing-code.js';

const api = globalThis.browser ?? globalThis.chrome;
const text = (key) => api.i18n.getMessage(key) || key;
const $ = (id) => document.getElementById(id);
const ask = (message) => api.runtime.sendMessage(message).catch(() => ({ ok: false, error: 'error' }));

function localise() {
  document.documentElement.lang = api.i18n.getUILanguage().startsWith('ar') ? 'ar' : 'en';
  document.documentElement.dir = api.i18n.getMessage('@@bidi_dir') || 'ltr';
  for (const node of document.querySelectorAll('[data-text]')) node.textContent = text(node.dataset.text);
  for (const node of document.querySelectorAll('[data-placeholder]')) {
    node.placeholder = text(node.dataset.placeholder);
    node.setAttribute('aria-label', node.placeholder);
  }
}

function only(sectionId) {
  for (const id of ['message', 'pairing', 'vault']) $(id).hidden = id !== sectionId;
}

const STATE_TEXT = { locked: 'stateLocked', 'signed-out': 'stateSignedOut', 'two-factor': 'stateTwoFactor' };
const ERROR_TEXT = { no_application: 'noApplication', no_host: 'noHost', ...STATE_TEXT };

function showMessage(key, { show = false } = {}) {
  only('message');
  $('message-text').textContent = text(key);
  $('show').hidden = !show;
  $('retry').hidden = show;
}

// Answers that say the vault cannot be used now turn the popup back to the state screen.
function stateError(answer) {
  if (answer.ok) return false;
  if (answer.error === 'unpaired') {
    showPairing();
    return true;
  }
  if (Object.hasOwn(ERROR_TEXT, answer.error)) {
    showMessage(ERROR_TEXT[answer.error], { show: Object.hasOwn(STATE_TEXT, answer.error) });
    return true;
  }
  return false;
}

function showPairing() {
  only('pairing');
  $('pairing-code').textContent = '';
  $('pair').disabled = false;
}

async function pair() {
  const code = newPairingCode();
  $('pairing-code').textContent = code;
  $('pairing-error').hidden = true;
  $('pair').disabled = true;
  const answer = await ask({ type: 'pair', code });
  if (answer.ok) return refresh();
  $('pair').disabled = false;
  if (stateError(answer)) return;
  $('pairing-error').textContent = text('pairRefused');
  $('pairing-error').hidden = false;
}

function note(key) {
  $('notice').textContent = text(key);
}

async function copy(id, field) {
  const answer = await ask({ type: 'copy', id, field });
  if (stateError(answer)) return;
  if (!answer.ok || typeof answer.result.value !== 'string') return note('failed');
  try {
    await navigator.clipboard.writeText(answer.result.value);
  } catch {
    return note('copyFailed');
  }
  const cleared = await ask({ type: 'clearClipboardLater' });
  note(cleared.ok && cleared.result.scheduled ? 'copiedCleared' : 'copiedKept');
}

async function fill(item, button) {
  const confirmInsecure = button.dataset.confirm === 'yes';
  const answer = await ask({ type: 'fillTab', id: item.id, confirmInsecure });
  if (stateError(answer)) return;
  if (answer.ok) return window.close();
  if (answer.error === 'insecure_page') {
    button.dataset.confirm = 'yes';
    return note('insecureFillPopup');
  }
  note(answer.error === 'no_form' ? 'noForm' : 'failed');
}

function itemRow(item, canFill) {
  const row = document.createElement('li');
  row.dataset.id = item.id;
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = item.name;
  const user = document.createElement('span');
  user.className = 'user';
  user.textContent = item.username;
  const actions = document.createElement('div');
  actions.className = 'actions';
  const action = (key, handler) => {
    const button = document.createElement('button');
    button.textContent = text(key);
    button.dataset.action = key;
    button.addEventListener('click', () => handler(button));
    actions.append(button);
  };
  if (canFill) action('fill', (button) => fill(item, button));
  action('copyUsername', () => copy(item.id, 'username'));
  action('copyPassword', () => copy(item.id, 'password'));
  action('openInApp', async () => {
    const answer = await ask({ type: 'openItem', id: item.id });
    if (!stateError(answer) && !answer.ok) note('failed');
  });
  row.append(name, user, actions);
  return row;
}

function showItems(titleKey, items, canFill, emptyKey) {
  $('list-title').textContent = text(titleKey);
  $('items').replaceChildren(...items.map((item) => itemRow(item, canFill)));
  $('empty').hidden = items.length > 0;
  $('empty').textContent = text(emptyKey);
}

async function showPage() {
  const answer = await ask({ type: 'pageMatches' });
  if (stateError(answer)) return;
  showItems('pageMatches', answer.ok ? answer.result.items : [], true, 'noMatches');
  if (answer.ok && answer.result.insecure) note('insecurePage');
}

let searchRun = 0;
async function search() {
  const words = $('search').value.trim();
  if (words === '') return showPage();
  const run = ++searchRun;
  const answer = await ask({ type: 'list', search: words });
  if (run !== searchRun || stateError(answer)) return;
  const items = answer.ok && Array.isArray(answer.result.items) ? answer.result.items : [];
  showItems('allItems', items.map((item) => ({ id: String(item.id), name: String(item.name ?? ''), username: String(item.username ?? '') })), false, 'noResults');
}

async function generate() {
  const options = { length: Number($('gen-length').value) };
  for (const name of ['lowercase', 'uppercase', 'digits', 'symbols']) options[name] = $(`gen-${name}`).checked;
  if (!Object.values(options).includes(true)) {
    options.lowercase = true;
    $('gen-lowercase').checked = true;
  }
  const answer = await ask({ type: 'generate', options });
  if (stateError(answer)) return;
  $('gen-output').textContent = answer.ok ? String(answer.result.password ?? '') : '';
  $('gen-copy').disabled = !answer.ok;
}

async function copyGenerated() {
  try {
    await navigator.clipboard.writeText($('gen-output').textContent);
    const cleared = await ask({ type: 'clearClipboardLater' });
    note(cleared.ok && cleared.result.scheduled ? 'copiedCleared' : 'copiedKept');
  } catch {
    note('copyFailed');
  }
}

async function refresh() {
  const answer = await ask({ type: 'state' });
  if (!answer.ok) {
    if (!stateError(answer)) showMessage('failed');
    return;
  }
  const { state, paired } = answer.result;
  if (state !== 'unlocked' && Object.hasOwn(STATE_TEXT, state)) return showMessage(STATE_TEXT[state], { show: true });
  if (!paired) return showPairing();
  only('vault');
  await showPage();
}

localise();
$('show').addEventListener('click', () => ask({ type: 'show' }));
$('retry').addEventListener('click', refresh);
$('pair').addEventListener('click', pair);
$('search').addEventListener('input', search);
$('gen-run').addEventListener('click', generate);
$('gen-copy').addEventListener('click', copyGenerated);
refresh();
