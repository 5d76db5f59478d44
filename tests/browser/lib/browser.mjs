// Headless Chromium with the unpacked extension, a throw-away profile and the native-messaging host
// registered for this run's HOME.

import puppeteer from 'puppeteer-core';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { HOSTS } from './page-server.mjs';

export const EXTENSION_ID = 'ajahmbjedaofhidlegjgplpnphmgjmao';
export const HOST_NAME = 'com.tamrel.desktop.browser';

// Chromium reads per-user host manifests from its user-data folder, by default $HOME/.config/chromium.
export function registerHost(profileDir, hostPath) {
  const dir = join(profileDir, 'NativeMessagingHosts');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, `${HOST_NAME}.json`), JSON.stringify({
    name: HOST_NAME,
    description: 'Tamrel desktop',
    path: hostPath,
    type: 'stdio',
    allowed_origins: [`chrome-extension://${EXTENSION_ID}/`],
  }));
}

export async function launchBrowser({ extensionDir, home, spki, language, profileDir }) {
  const args = [
    `--load-extension=${extensionDir}`,
    `--disable-extensions-except=${extensionDir}`,
    '--disable-features=DisableLoadExtensionCommandLineSwitch',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    `--lang=${language}`,
    `--host-resolver-rules=${HOSTS.map((host) => `MAP ${host} 127.0.0.1`).join(', ')}`,
    `--ignore-certificate-errors-spki-list=${spki}`,
    '--window-size=1100,760',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    userDataDir: profileDir,
    ignoreDefaultArgs: ['--disable-extensions'],
    args,
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, '.config'), LANGUAGE: language, LANG: `${language}.UTF-8` },
    defaultViewport: { width: 1100, height: 760 },
  });
  const worker = await browser.waitForTarget(
    (target) => target.type() === 'service_worker' && target.url().startsWith(`chrome-extension://${EXTENSION_ID}/`),
    { timeout: 15_000 },
  );
  return { browser, worker: await worker.worker() };
}

// The popup as the user opens it, for the active tab; as a tab of its own where the browser has no
// toolbar to open it from.
export async function openPopup(browser, worker) {
  const popupUrl = `chrome-extension://${EXTENSION_ID}/popup/popup.html`;
  const opened = browser.waitForTarget((target) => target.type() === 'page' && target.url() === popupUrl, { timeout: 5_000 });
  await worker.evaluate(() => chrome.action.openPopup()).catch(() => {});
  let target = await opened.catch(() => null);
  if (!target) {
    const again = browser.waitForTarget((candidate) => candidate.type() === 'page' && candidate.url() === popupUrl, { timeout: 5_000 });
    await worker.evaluate((url) => chrome.windows.create({ url, type: 'popup', width: 360, height: 560, focused: false }), popupUrl);
    target = await again;
  }
  const page = await target.asPage();
  return page;
}
