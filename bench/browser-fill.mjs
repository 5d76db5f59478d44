// Measures, in headless Chromium with the extension, the time from a login form appearing on a page to
// the fill menu being shown, with a vault of 10,000 items (--items N for another size). Not a test: run by hand inside
// tests/support/test-session.sh:
//   node bench/browser-fill.mjs --build build/release --ca-dir ~/.local/share/tamrel-dev-ca [--runs 20]
// (the application trusts the development CA through --ca-file).

import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { startPageServer } from '../tests/browser/lib/page-server.mjs';
import { launchBrowser, openPopup, registerHost } from '../tests/browser/lib/browser.mjs';
import { startRealChain } from '../tests/browser/lib/real-chain.mjs';
import { waitFor } from '../tests/browser/lib/shadow.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { values: options } = parseArgs({
  options: { build: { type: 'string' }, 'ca-dir': { type: 'string' }, runs: { type: 'string', default: '20' }, items: { type: 'string', default: '10000' }, chain: { type: 'string' } },
});
const pages = await startPageServer({ caDir: options['ca-dir'], pagesDir: resolve(here, '../tests/browser/pages') });
const fake = options.chain ? await import(resolve(options.chain)) : null;
const logins = [{ name: 'Bench site', username: 'bench@login.test.example', password: 'bench-Secret', url: 'https://login.test.example' }];
const chain = fake
  ? await fake.startChain({ logins, items: Number(options.items) })
  : await startRealChain({ buildDir: resolve(options.build), caDir: resolve(options['ca-dir']), items: Number(options.items), logins });

const home = mkdtempSync(join(tmpdir(), 'tamrel-bench-home-'));
registerHost(join(home, '.config', 'chromium'), chain.hostPath);
const { browser, worker } = await launchBrowser({
  extensionDir: resolve(here, '../browser'), home, spki: pages.spki, language: 'en', profileDir: join(home, '.config', 'chromium'),
});
const popup = await openPopup(browser, worker);
await popup.waitForSelector('#pairing:not([hidden])');
await popup.click('#pair');
const code = await waitFor(() => popup.$eval('#pairing-code', (node) => node.textContent), 'the code');
await chain.confirmPairing(code);
await popup.waitForSelector('#vault:not([hidden])', { timeout: 30_000 });
await popup.close();

const times = [];
const page = await browser.newPage();
for (let run = 0; run < Number(options.runs); run++) {
  await page.goto(pages.https('login.test.example', '/bench.html'), { waitUntil: 'load' });
  // The page puts a focused form in and notes when the extension's menu element arrives.
  times.push(await page.evaluate(() => new Promise((done) => {
    const start = performance.now();
    new MutationObserver((changes, observer) => {
      if (document.querySelector('tamrel-menu')) {
        observer.disconnect();
        done(performance.now() - start);
      }
    }).observe(document.documentElement, { childList: true });
    document.body.innerHTML = '<form><input id="u" autocomplete="username"><input id="p" type="password"></form>';
    document.getElementById('u').focus();
  })));
}
times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(1);
console.log(`form to menu, ${times.length} runs: min ${at(0)} ms, median ${at(0.5)} ms, p90 ${at(0.9)} ms, max ${at(1)} ms`);
await browser.close();
await chain.stop();
await pages.close();
