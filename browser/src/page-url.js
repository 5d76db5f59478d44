// What a message from a page may act for. Every URL here comes from the browser's record of the sending
// frame, never from the page.

export function parse(url) {
  try {
    return new URL(url);
  } catch {
    return null;
  }
}

export function isWebPage(url) {
  const parsed = parse(url);
  return parsed !== null && (parsed.protocol === 'https:' || parsed.protocol === 'http:');
}

// The application fills only https pages. On an http page the user may still fill an item saved for
// the same host on https, after being asked: the address asked about is that https one.
export function secureEquivalent(url) {
  const parsed = parse(url);
  if (!parsed || parsed.protocol !== 'http:') return null;
  return `https://${parsed.hostname}${parsed.pathname}`;
}

export function sameOrigin(a, b) {
  const left = parse(a);
  const right = parse(b);
  return left !== null && right !== null && left.origin === right.origin;
}
