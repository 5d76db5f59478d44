// Copied secrets leave the clipboard after 30 seconds. The popup writes the clipboard (it has the
// focus); the clear needs a document that outlives the popup: Chromium's offscreen document, or the
// background page itself where the browser has one (Firefox).

export const CLEAR_AFTER_MS = 30_000;

const OFFSCREEN_URL = 'offscreen/clipboard.html';

export async function scheduleClear(api) {
  if (api.offscreen) {
    const existing = await api.runtime.getContexts?.({ contextTypes: ['OFFSCREEN_DOCUMENT'] });
    if (!existing || existing.length === 0) {
      await api.offscreen.createDocument({
        url: OFFSCREEN_URL,
        reasons: ['CLIPBOARD'],
        justification: 'Remove a copied password from the clipboard after 30 seconds',
      });
    }
    await api.runtime.sendMessage({ target: 'offscreen', type: 'clearLater', delay: CLEAR_AFTER_MS });
    return true;
  }
  if (typeof document !== 'undefined' && globalThis.navigator?.clipboard) {
    setTimeout(() => navigator.clipboard.writeText('').catch(() => {}), CLEAR_AFTER_MS);
    return true;
  }
  return false;
}
