// Who sent a runtime message, from the browser's own record of the sender: the page's word is never
// taken for where it is.

import { isWebPage, sameOrigin } from './page-url.js';

// A content script of ours in a web page: {tabId, frameId, url, topUrl, crossOrigin}, else null.
export function contentSender(sender, runtime) {
  if (!sender || sender.id !== runtime.id || !sender.tab || typeof sender.tab.id !== 'number') return null;
  if (typeof sender.frameId !== 'number' || !isWebPage(sender.url)) return null;
  const topUrl = sender.tab.url ?? '';
  return {
    tabId: sender.tab.id,
    frameId: sender.frameId,
    url: sender.url,
    topUrl,
    crossOrigin: sender.frameId !== 0 && !sameOrigin(sender.url, topUrl),
  };
}

// The popup (or another page of this extension), which acts for the active tab.
export function extensionPageSender(sender, runtime) {
  if (!sender || sender.id !== runtime.id || sender.tab) return false;
  return typeof sender.url === 'string' && sender.url.startsWith(runtime.getURL('/'));
}
