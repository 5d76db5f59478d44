// The service worker: the only part of the extension that reaches the desktop application. Pages reach
// it through runtime messages, which it answers only for our own content scripts and acts for the
// sending frame's address as the browser records it.

import { HostLink } from './host-link.js';
import { loadPairing, savePairing, forgetPairing, isPairing } from './pairing-store.js';
import { contentSender, extensionPageSender } from './sender.js';
import { secureEquivalent, parse, sameOrigin } from './page-url.js';
import { scheduleClear } from './clipboard-clear.js';
import { browserName } from './browser-name.js';

const api = globalThis.browser ?? globalThis.chrome;
const host = new HostLink(api.runtime);

// A paired call; a pairing the application no longer knows is forgotten so that the popup pairs anew.
async function pairedCall(name, args) {
  const pairing = await loadPairing();
  if (!pairing) return { ok: false, error: 'unpaired' };
  const answer = await host.call(name, args, pairing);
  if (!answer.ok && answer.error === 'unpaired') await forgetPairing();
  return answer;
}

async function status() {
  const pairing = await loadPairing();
  const answer = await host.call('status', {}, pairing);
  if (!answer.ok) return answer;
  const paired = pairing !== null && answer.result.paired === true;
  if (pairing && !paired) await forgetPairing();
  return { ok: true, result: { state: String(answer.result.state ?? ''), paired } };
}

async function pair(code) {
  if (typeof code !== 'string' || !/^\d{6}$/.test(code)) return { ok: false, error: 'bad_request' };
  const answer = await host.call('pair', { browser: browserName(), code });
  if (!answer.ok) return answer;
  if (!isPairing(answer.result)) return { ok: false, error: 'pairing_refused' };
  await savePairing(answer.result);
  return { ok: true, result: {} };
}

// The address the application judges a frame by; an http page is asked about as its https twin and
// filled only after the user agreed.
function pageAddress(frame) {
  const secure = secureEquivalent(frame.url);
  return secure ? { url: secure, insecure: true } : { url: frame.url, insecure: false };
}

function slotOf(frame) {
  return frame.frameId === 0 ? `tab:${frame.tabId}` : `tab:${frame.tabId}:frame:${frame.frameId}`;
}

async function matchesFor(url, insecure) {
  const answer = await pairedCall('matches', { url });
  if (!answer.ok) return answer;
  const items = Array.isArray(answer.result.items) ? answer.result.items : [];
  return { ok: true, result: { items: items.map(summary), insecure } };
}

function summary(item) {
  return {
    id: String(item.id ?? ''),
    name: String(item.name ?? ''),
    username: String(item.username ?? ''),
    match: item.match === 'domain' ? 'domain' : 'exact',
  };
}

async function fillFor(url, id) {
  if (typeof id !== 'string' || id === '') return { ok: false, error: 'bad_request' };
  const answer = await pairedCall('fill', { url, id });
  if (!answer.ok) return answer;
  return {
    ok: true,
    result: { username: String(answer.result.username ?? ''), password: String(answer.result.password ?? '') },
  };
}

const contentCalls = {
  async matches(frame) {
    const page = pageAddress(frame);
    return matchesFor(page.url, page.insecure);
  },
  async fill(frame, message) {
    const page = pageAddress(frame);
    if (page.insecure && message.confirmInsecure !== true) return { ok: false, error: 'insecure_page' };
    return fillFor(page.url, message.id);
  },
  offerSave(frame, message) {
    const username = String(message.username ?? '');
    const password = String(message.password ?? '');
    return pairedCall('offerSave', { url: frame.url, slot: slotOf(frame), username, password });
  },
  offerCard(frame, message) {
    const card = message.card ?? {};
    const fields = {};
    for (const name of ['holder', 'number', 'expiry', 'cvv']) fields[name] = String(card[name] ?? '');
    return pairedCall('offerCard', { url: frame.url, slot: slotOf(frame), card: fields });
  },
  pendingOffer(frame) {
    return pairedCall('pendingOffer', { url: frame.url, slot: slotOf(frame) });
  },
  answerOffer(frame, message) {
    const answer = ['save', 'update', 'never', 'dismiss'].includes(message.answer) ? message.answer : 'dismiss';
    return pairedCall('answerOffer', {
      url: frame.url,
      slot: slotOf(frame),
      offerId: String(message.offerId ?? ''),
      answer,
    });
  },
};

// The page the popup acts for: the active tab of the last browser window the user was in.
async function activeTab() {
  const window = await api.windows.getLastFocused({ windowTypes: ['normal'] }).catch(() => null);
  if (!window) return null;
  const [tab] = await api.tabs.query({ active: true, windowId: window.id });
  return tab && typeof tab.id === 'number' ? tab : null;
}

const popupCalls = {
  async state() {
    const tab = await activeTab();
    const answer = await status();
    if (!answer.ok) return answer;
    return { ok: true, result: { ...answer.result, pageUrl: tab?.url ?? '' } };
  },
  pair: (message) => pair(message.code),
  show: () => host.call('show', {}),
  async pageMatches() {
    const tab = await activeTab();
    if (!tab || !parse(tab.url ?? '')) return { ok: true, result: { items: [], insecure: false } };
    const page = pageAddress({ url: tab.url });
    return matchesFor(page.url, page.insecure);
  },
  list(message) {
    const args = {};
    if (typeof message.search === 'string' && message.search !== '') args.search = message.search.slice(0, 200);
    return pairedCall('list', args);
  },
  async fillTab(message) {
    const tab = await activeTab();
    if (!tab) return { ok: false, error: 'no_page' };
    const page = pageAddress({ url: tab.url ?? '' });
    if (page.insecure && message.confirmInsecure !== true) return { ok: false, error: 'insecure_page' };
    const answer = await fillFor(page.url, message.id);
    if (!answer.ok) return answer;
    // The tab may have moved on while the application answered.
    const now = await api.tabs.get(tab.id);
    if (!sameOrigin(now.url ?? '', tab.url ?? '')) return { ok: false, error: 'page_changed' };
    const delivered = await api.tabs
      .sendMessage(tab.id, { type: 'fillNow', ...answer.result }, { frameId: 0 })
      .catch(() => null);
    return delivered?.ok ? { ok: true, result: {} } : { ok: false, error: 'no_form' };
  },
  async copy(message) {
    if (!['username', 'password'].includes(message.field)) return { ok: false, error: 'bad_request' };
    return pairedCall('secret', { id: String(message.id ?? ''), field: message.field });
  },
  async clearClipboardLater() {
    const scheduled = await scheduleClear(api).catch(() => false);
    return { ok: true, result: { scheduled } };
  },
  openItem: (message) => pairedCall('openItem', { id: String(message.id ?? '') }),
  generate(message) {
    const options = message.options ?? {};
    const length = Math.min(64, Math.max(8, Math.round(Number(options.length) || 20)));
    const args = { length };
    for (const name of ['lowercase', 'uppercase', 'digits', 'symbols']) args[name] = options[name] !== false;
    return pairedCall('generate', args);
  },
};

api.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (!message || typeof message !== 'object' || typeof message.type !== 'string') return false;
  if (message.target === 'offscreen') return false;
  if (message.target === 'background' && message.type === 'clipboardCleared') {
    if (extensionPageSender(sender, api.runtime)) api.offscreen?.closeDocument().catch(() => {});
    return false;
  }
  let reply;
  const frame = contentSender(sender, api.runtime);
  if (frame && Object.hasOwn(contentCalls, message.type)) {
    // A frame of another origin than its tab gets nothing: filling there is how a page would harvest
    // a login of the framed site.
    reply = frame.crossOrigin ? Promise.resolve({ ok: false, error: 'cross_origin_frame' }) : contentCalls[message.type](frame, message);
  } else if (extensionPageSender(sender, api.runtime) && Object.hasOwn(popupCalls, message.type)) {
    reply = popupCalls[message.type](message);
  } else {
    return false;
  }
  reply.then(sendResponse, () => sendResponse({ ok: false, error: 'error' }));
  return true;
});
