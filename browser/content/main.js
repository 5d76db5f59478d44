// Watches the page for login and card forms, offers the matching logins under their fields, fills the
// one the user picks and, when a form is sent with a password the user typed, asks whether to keep it.
'use strict';

(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  const { loginGroups, cardGroup } = tamrelFields;
  const ui = tamrelUi;

  const ask = (message) => api.runtime.sendMessage(message).catch(() => ({ ok: false, error: 'no_extension' }));

  // Fields whose value a person typed: only those make an offer, so that a script cannot save into the
  // vault by filling a form and sending it itself.
  const typedByUser = new WeakSet();
  const watched = new WeakSet();

  function setValue(input, value) {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    input.focus();
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }

  function fillGroup(group, credentials) {
    if (group.username && credentials.username) setValue(group.username, credentials.username);
    setValue(group.passwords[0], credentials.password);
    group.passwords[0].blur();
  }

  function groupOf(field) {
    return loginGroups().find((group) => group.username === field || group.passwords.includes(field)) ?? null;
  }

  async function offerMenu(field) {
    const answer = await ask({ type: 'matches' });
    if (!answer?.ok || answer.result.items.length === 0 || document.activeElement !== field) return;
    ui.showMenu(field, answer.result.items, answer.result.insecure, async (item, confirmInsecure) => {
      ui.closeMenu();
      const filled = await ask({ type: 'fill', id: item.id, confirmInsecure });
      const group = groupOf(field);
      if (filled?.ok && group) fillGroup(group, filled.result);
    });
  }

  function watch(field) {
    if (watched.has(field)) return;
    watched.add(field);
    field.addEventListener('focus', () => offerMenu(field));
    field.addEventListener('input', (event) => {
      if (event.isTrusted) typedByUser.add(field);
    });
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') ui.closeMenu();
    });
  }

  function scan() {
    for (const group of loginGroups()) {
      if (group.username) watch(group.username);
      for (const password of group.passwords) watch(password);
    }
    for (const input of document.querySelectorAll('input')) {
      if (!watched.has(input) && /^cc-/.test(input.autocomplete)) {
        watched.add(input);
        input.addEventListener('input', (event) => {
          if (event.isTrusted) typedByUser.add(input);
        });
      }
    }
    const focused = document.activeElement;
    if (focused instanceof HTMLInputElement && watched.has(focused) && !ui.menuIsOpen()) offerMenu(focused);
  }

  function showOffer(answer) {
    const offer = answer?.ok ? answer.result.offer : null;
    if (!offer) return;
    if (offer.auto === true) {
      ui.showNotice(ui.text(offer.kind === 'card' ? 'savedCardAutomatically' : 'savedAutomatically'));
      return;
    }
    ui.showPrompt(offer, async (choice) => {
      const result = await ask({ type: 'answerOffer', offerId: offer.id, answer: choice });
      if (result?.ok && (choice === 'save' || choice === 'update')) ui.showNotice(ui.text('saved'));
      else if (!result?.ok && choice !== 'dismiss') ui.showNotice(ui.text('notSaved'));
    });
  }

  function onSubmit(form) {
    const card = cardGroup(form);
    if (card && typedByUser.has(card.number)) {
      const value = (input) => input?.value ?? '';
      ask({
        type: 'offerCard',
        card: { number: value(card.number), holder: value(card.holder), expiry: value(card.expiry), cvv: value(card.cvv) },
      }).then(showOffer);
      return;
    }
    const group = loginGroups(form).find((candidate) => candidate.form === form);
    if (!group) return;
    const password = group.passwords[group.passwords.length - 1];
    if (!password.value || !group.passwords.some((field) => typedByUser.has(field))) return;
    ask({ type: 'offerSave', username: group.username?.value ?? '', password: password.value }).then(showOffer);
  }

  document.addEventListener(
    'submit',
    (event) => {
      if (event.target instanceof HTMLFormElement) onSubmit(event.target);
    },
    true,
  );

  // A fill the user chose in the popup, handed over by the service worker alone.
  api.runtime.onMessage.addListener((message, sender, sendResponse) => {
    if (sender.id !== api.runtime.id || sender.tab || message?.type !== 'fillNow' || window !== window.top) return false;
    const group = loginGroups()[0];
    if (group) fillGroup(group, { username: String(message.username ?? ''), password: String(message.password ?? '') });
    sendResponse({ ok: group !== undefined });
    return false;
  });

  // Forms that scripts add later; the scan is batched into one per frame.
  let pending = false;
  new MutationObserver(() => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      scan();
    });
  }).observe(document.documentElement, { childList: true, subtree: true });

  scan();
  // An offer made on the page the form was sent from is asked about on the page it led to.
  if (window === window.top) ask({ type: 'pendingOffer' }).then(showOffer);
})();
