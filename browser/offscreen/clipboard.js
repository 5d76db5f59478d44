// Lives only to clear the clipboard once the popup that copied has gone. An offscreen document has no
// focus, so navigator.clipboard refuses it; a copy command that writes empty text does not.

const api = globalThis.browser ?? globalThis.chrome;
let timer = null;

function clearClipboard() {
  const writeEmpty = (event) => {
    event.clipboardData.setData('text/plain', '');
    event.preventDefault();
  };
  document.addEventListener('copy', writeEmpty, { once: true });
  document.execCommand('copy');
  api.runtime.sendMessage({ target: 'background', type: 'clipboardCleared' });
}

api.runtime.onMessage.addListener((message, sender) => {
  if (sender.id !== api.runtime.id || sender.tab) return;
  if (message?.target !== 'offscreen' || message.type !== 'clearLater') return;
  // A later copy restarts the wait for its own 30 seconds.
  clearTimeout(timer);
  timer = setTimeout(clearClipboard, Math.max(0, Number(message.delay) || 0));
});
