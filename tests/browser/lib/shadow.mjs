// The extension draws its menu and prompt in closed shadow roots, out of the page's reach; a test sees
// them as the browser does, through the DevTools DOM, and clicks them with the mouse like a person.

function textOf(node) {
  if (node.nodeType === 3) return node.nodeValue;
  return [...(node.children ?? []), ...(node.shadowRoots ?? [])].map(textOf).join('');
}

function* walk(node) {
  yield node;
  for (const child of node.children ?? []) yield* walk(child);
  for (const root of node.shadowRoots ?? []) yield* walk(root);
  if (node.contentDocument) yield* walk(node.contentDocument);
}

// The buttons inside the shadow root of the <tamrel-NAME> element, with their text and data attributes.
export async function shadowButtons(page, name) {
  const cdp = await page.createCDPSession();
  try {
    const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: true });
    const buttons = [];
    for (const node of walk(root)) {
      if (node.localName !== `tamrel-${name}`) continue;
      for (const inner of walk(node.shadowRoots?.[0] ?? {})) {
        if (inner.localName !== 'button') continue;
        const attributes = {};
        for (let i = 0; i + 1 < (inner.attributes ?? []).length; i += 2) attributes[inner.attributes[i]] = inner.attributes[i + 1];
        const { model } = await cdp.send('DOM.getBoxModel', { nodeId: inner.nodeId });
        const [x1, y1, , , x3, y3] = model.content;
        buttons.push({ x: (x1 + x3) / 2, y: (y1 + y3) / 2, text: textOf(inner), attributes });
      }
    }
    return buttons;
  } finally {
    await cdp.detach();
  }
}

export async function shadowText(page, name) {
  const cdp = await page.createCDPSession();
  try {
    const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: true });
    return [...walk(root)].filter((node) => node.localName === `tamrel-${name}`).map(textOf).join('\n');
  } finally {
    await cdp.detach();
  }
}

export async function click(page, button) {
  await page.mouse.click(button.x, button.y);
}

export async function waitFor(check, what, timeout = 10_000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
