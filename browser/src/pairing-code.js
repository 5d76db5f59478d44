// The code the user compares between the popup and the application's dialog.
export function newPairingCode(random = (array) => crypto.getRandomValues(array)) {
  const word = new Uint32Array(1);
  // Reject the top of the range so that every code is equally likely.
  const limit = Math.floor(2 ** 32 / 1_000_000) * 1_000_000;
  for (;;) {
    random(word);
    if (word[0] < limit) return String(word[0] % 1_000_000).padStart(6, '0');
  }
}
