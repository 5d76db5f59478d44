// The pairing (its id and key) is the only thing this extension keeps. It lives in the extension's own
// IndexedDB rather than extension storage: content scripts can read storage.local, and a page's renderer
// that was taken over must not get a key that opens the vault.

const DB_NAME = 'tamrel';
const STORE = 'pairing';
const KEY = 'current';

function open() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DB_NAME, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(STORE);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function run(mode, action) {
  return open().then(
    (db) =>
      new Promise((resolve, reject) => {
        const transaction = db.transaction(STORE, mode);
        const request = action(transaction.objectStore(STORE));
        transaction.oncomplete = () => {
          db.close();
          resolve(request.result);
        };
        transaction.onerror = () => {
          db.close();
          reject(transaction.error);
        };
      }),
  );
}

export function isPairing(value) {
  return (
    value !== null &&
    typeof value === 'object' &&
    typeof value.id === 'string' &&
    /^[0-9a-f-]{36}$/i.test(value.id) &&
    typeof value.key === 'string' &&
    /^[A-Za-z0-9+/]{43}=$/.test(value.key)
  );
}

export async function loadPairing() {
  const value = await run('readonly', (store) => store.get(KEY));
  return isPairing(value) ? { id: value.id, key: value.key } : null;
}

export function savePairing(pairing) {
  return run('readwrite', (store) => store.put({ id: pairing.id, key: pairing.key }, KEY));
}

export function forgetPairing() {
  return run('readwrite', (store) => store.delete(KEY));
}
