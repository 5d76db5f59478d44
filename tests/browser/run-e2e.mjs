// The extension end to end in headless Chromium: pairing, the fill menu on the test sites, filling,
// save offers and a locked application. Usage:
//   node run-e2e.mjs --build DIR --ca-dir DIR [--shots DIR]
// Run inside tests/support/test-session.sh (the application needs its keyring and X display).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { startPageServer } from './lib/page-server.mjs';
import { launchBrowser, openPopup, registerHost } from './lib/browser.mjs';
import { shadowButtons, shadowText, click, waitFor } from './lib/shadow.mjs';
import { startRealChain } from './lib/real-chain.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { values: options } = parseArgs({
  options: { build: { type: 'string' }, 'ca-dir': { type: 'string' }, shots: { type: 'string' }, chain: { type: 'string' } },
});
const extensionDir = resolve(here, '../../browser');
const shots = options.shots ? resolve(options.shots) : mkdtempSync(join(tmpdir(), 'tamrel-browser-shots-'));
mkdirSync(shots, { recursive: true });

let pages;
let chain;
let session;

const TEXTS = {
  en: { locked: 'Tamrel is locked', save: 'Save', fillAnyway: 'Fill anyway', reviewTitle: 'Recently saved automatically — needs your action' },
  ar: { locked: 'تمرل مقفل', save: 'حفظ', fillAnyway: 'املأ رغم ذلك' },
};

// Each browser gets a HOME of its own, whose default profile holds the host's manifest.
async function startBrowser(language) {
  const home = mkdtempSync(join(tmpdir(), `tamrel-browser-home-${language}-`));
  const profileDir = join(home, '.config', 'chromium');
  registerHost(profileDir, chain.hostPath);
  return launchBrowser({ extensionDir, home, spki: pages.spki, language, profileDir });
}

async function pair(language) {
  const popup = await openPopup(session.browser, session.worker);
  await popup.waitForSelector('#pairing:not([hidden])').catch(async (error) => {
    const shown = await popup.evaluate(() => document.body.innerText);
    // What the host answers the browser directly says which link of the chain is missing.
    const direct = await session.worker.evaluate(() => new Promise((answered) => {
      chrome.runtime.sendNativeMessage('com.tamrel.desktop.browser', { id: 1, call: 'status' },
        (answer) => answered(JSON.stringify(answer ?? chrome.runtime.lastError?.message)));
    }));
    throw new Error(`${error.message}; the popup shows: ${shown}; the host answers: ${direct}`);
  });
  await popup.click('#pair');
  const code = await waitFor(() => popup.$eval('#pairing-code', (node) => node.textContent), 'the pairing code');
  assert.match(code, /^\d{6}$/);
  await popup.screenshot({ path: join(shots, `popup-pairing-${language}.png`) });
  await chain.confirmPairing(code);
  await popup.waitForSelector('#vault:not([hidden])', { timeout: 30_000 });
  await popup.screenshot({ path: join(shots, `popup-${language}.png`) });
  await popup.close();
}

async function openSite(url) {
  const page = await session.browser.newPage();
  await page.goto(url, { waitUntil: 'load' });
  await page.bringToFront();
  return page;
}

// The menu's entries after focusing `selector`, or [] when none shows within `wait` ms.
async function menuFor(page, selector, wait = 4000) {
  await page.waitForSelector(selector);
  await page.focus(selector);
  try {
    return await waitFor(async () => {
      const buttons = await shadowButtons(page, 'menu');
      return buttons.length ? buttons : null;
    }, 'the fill menu', wait);
  } catch {
    return [];
  }
}

before(async () => {
  pages = await startPageServer({ caDir: options['ca-dir'], pagesDir: join(here, 'pages') });
  const site = (host) => `https://${host}`;
  const logins = [
    { name: 'Main site', username: 'main@login.test.example', password: 'main-Secret-1', url: site('login.test.example') },
    { name: 'Sub site', username: 'sub@login.test.example', password: 'sub-Secret-2', url: site('sub.login.test.example') },
  ];
  const fake = options.chain ? await import(resolve(options.chain)) : null;
  chain = fake
    ? await fake.startChain({ logins })
    : await startRealChain({ buildDir: resolve(options.build), caDir: resolve(options['ca-dir']), logins });
  session = await startBrowser('en');
  await pair('en');
});

after(async () => {
  await session?.browser.close();
  await chain?.stop();
  await pages?.close();
  console.log(`screenshots: ${shots}`);
});

test('a login form offers the exact host first, then the registrable domain', async () => {
  const page = await openSite(pages.https('login.test.example', '/login.html'));
  const entries = await menuFor(page, '#username');
  assert.deepEqual(entries.map((entry) => entry.text), ['Main sitemain@login.test.example', 'Sub sitesub@login.test.example']);
  await page.screenshot({ path: join(shots, 'menu-en.png') });

  await click(page, entries[0]);
  await waitFor(() => page.$eval('#password', (node) => node.value), 'the filled password');
  assert.equal(await page.$eval('#username', (node) => node.value), 'main@login.test.example');
  assert.equal(await page.$eval('#password', (node) => node.value), 'main-Secret-1');
  const seen = await page.evaluate(() => window.seen);
  for (const event of ['username:input', 'username:change', 'password:input', 'password:change']) assert.ok(seen.includes(event), event);
  await page.close();
});

test('a sub-domain lists its own login before the parent site', async () => {
  const page = await openSite(pages.https('sub.login.test.example', '/login.html'));
  const entries = await menuFor(page, '#password');
  assert.deepEqual(entries.map((entry) => entry.attributes['role']), ['option', 'option']);
  assert.ok(entries[0].text.startsWith('Sub site') && entries[1].text.startsWith('Main site'), entries.map((e) => e.text).join());
  await page.close();
});

test('a form a script adds later is found', async () => {
  const page = await openSite(pages.https('login.test.example', '/scripted.html'));
  const entries = await menuFor(page, '#username', 6000);
  assert.equal(entries.length, 2);
  await page.close();
});

test('another site gets nothing', async () => {
  const page = await openSite(pages.https('another.example', '/login.html'));
  assert.deepEqual(await menuFor(page, '#username', 2500), []);
  await page.close();
});

test('a login form in a frame of another origin is neither offered nor filled', async () => {
  const framed = pages.https('login.test.example', '/login.html');
  const page = await openSite(`${pages.https('another.example', '/framed.html')}?frame=${encodeURIComponent(framed)}`);
  const frame = await waitFor(() => page.frames().find((candidate) => candidate.url() === framed), 'the frame');
  await frame.waitForSelector('#username');
  await frame.focus('#username');
  await new Promise((r) => setTimeout(r, 2500));
  assert.equal(await frame.evaluate(() => document.querySelector('tamrel-menu') !== null), false);
  assert.equal(await frame.$eval('#password', (node) => node.value), '');
  await page.close();
});

test('an http page asks before filling a login saved for https', async () => {
  const page = await openSite(pages.http('login.test.example', '/login.html'));
  const entries = await menuFor(page, '#username');
  assert.ok(entries.length > 0);
  await click(page, entries[0]);
  const confirm = await waitFor(async () => (await shadowButtons(page, 'menu')).find((b) => b.text === TEXTS.en.fillAnyway), 'the question');
  assert.equal(await page.$eval('#password', (node) => node.value), '');
  await click(page, confirm);
  await waitFor(() => page.$eval('#password', (node) => node.value === 'main-Secret-1'), 'the fill after agreeing');
  await page.close();
});

async function typeAndSend(page, username, password) {
  await page.waitForSelector('#username');
  await page.click('#username');
  await page.keyboard.type(username);
  await page.click('#password');
  await page.keyboard.type(password);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#submit')]);
}

test('a new login typed and sent is offered and, accepted, saved in the vault', async () => {
  const page = await openSite(pages.https('login.test.example', '/signup.html'));
  await typeAndSend(page, 'new@login.test.example', 'typed-Secret-3');
  const buttons = await waitFor(async () => {
    const found = await shadowButtons(page, 'prompt');
    return found.length ? found : null;
  }, 'the save prompt');
  await page.screenshot({ path: join(shots, 'prompt-en.png') });
  await click(page, buttons.find((button) => button.attributes['data-answer'] === 'save'));
  const saved = await waitFor(() => chain.findLogin('new@login.test.example'), 'the saved login', 20_000);
  assert.equal(saved.password, 'typed-Secret-3');
  assert.notEqual(saved.needsReview, true);
  await page.close();
});

test('the Arabic popup, menu and prompt read right to left', async () => {
  // A second browser, in Arabic, beside the English one.
  const english = session;
  session = await startBrowser('ar');
  try {
    await pair('ar');
    const popup = await openPopup(session.browser, session.worker);
    await popup.waitForSelector('#vault:not([hidden])');
    assert.equal(await popup.evaluate(() => document.documentElement.dir), 'rtl');
    await popup.screenshot({ path: join(shots, 'popup-ar.png') });
    await popup.close();
    const page = await openSite(pages.https('login.test.example', '/login.html'));
    assert.ok((await menuFor(page, '#username')).length > 0);
    assert.match(await shadowText(page, 'menu'), /بيانات الدخول/);
    await page.screenshot({ path: join(shots, 'menu-ar.png') });
    await page.close();
    const signup = await openSite(pages.https('login.test.example', '/signup.html'));
    await typeAndSend(signup, 'arabic@login.test.example', 'arabic-Secret-5');
    const buttons = await waitFor(async () => {
      const found = await shadowButtons(signup, 'prompt');
      return found.length ? found : null;
    }, 'the Arabic save prompt');
    assert.ok(buttons.some((button) => button.text === TEXTS.ar.save));
    await signup.screenshot({ path: join(shots, 'prompt-ar.png') });
    await signup.close();
  } finally {
    await session.browser.close();
    session = english;
  }
});

test('after the application locks nothing fills and the popup says it is locked', async () => {
  await chain.lock(() => waitFor(async () => (await popupState()) === 'locked', 'the application to lock', 15_000));
  const page = await openSite(pages.https('login.test.example', '/login.html'));
  assert.deepEqual(await menuFor(page, '#username', 2500), []);
  const popup = await openPopup(session.browser, session.worker);
  await popup.waitForSelector('#message:not([hidden])');
  assert.match(await popup.$eval('#message-text', (node) => node.textContent), new RegExp(TEXTS.en.locked));
  await popup.screenshot({ path: join(shots, 'popup-locked-en.png') });
  await popup.close();
  await page.close();
});

test('with automatic saving on, a new login is saved without asking and marked for review', async () => {
  await chain.setAutoSave(true);
  await chain.unlock();
  const page = await openSite(pages.https('login.test.example', '/signup.html'));
  await waitFor(async () => (await popupState()) === 'unlocked', 'the unlocked application', 30_000);
  await typeAndSend(page, 'auto@login.test.example', 'auto-Secret-4');
  const saved = await waitFor(() => chain.findLogin('auto@login.test.example'), 'the automatic save', 20_000);
  assert.equal(saved.password, 'auto-Secret-4');
  assert.equal(saved.needsReview, true);
  assert.deepEqual(await shadowButtons(page, 'prompt'), []);
  // The desktop lists it among the items to review.
  const review = await waitFor(async () => {
    const texts = await chain.reviewBlock(TEXTS.en.reviewTitle);
    return texts.some((text) => text.includes('auto@login.test.example')) ? texts : null;
  }, 'the review block', 20_000);
  assert.ok(!review.some((text) => text.includes('new@login.test.example')), review.join(' | '));
  await page.close();
});

// What the popup shows now: 'unlocked', 'locked', or the text of its message.
async function popupState(language = 'en') {
  const popup = await openPopup(session.browser, session.worker);
  try {
    await popup.waitForFunction(() => !document.querySelector('#vault').hidden || !document.querySelector('#message').hidden);
    if (await popup.$eval('#vault', (node) => !node.hidden)) return 'unlocked';
    const text = await popup.$eval('#message-text', (node) => node.textContent);
    return text.includes(TEXTS[language].locked) ? 'locked' : text;
  } finally {
    await popup.close();
  }
}

