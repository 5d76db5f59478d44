// Finding the fields of login and card forms. The content scripts share one isolated world, which the
// page's own scripts cannot see; this file defines what the others use.
'use strict';

const tamrelFields = (() => {
  const TEXT_TYPES = new Set(['text', 'email', 'tel', '']);
  const USERNAME_HINT = /user|login|email|e-mail|account|identifier|name/i;

  function usable(input) {
    if (!(input instanceof HTMLInputElement) || input.disabled || input.readOnly) return false;
    if (input.type === 'hidden') return false;
    const box = input.getBoundingClientRect();
    return box.width > 0 && box.height > 0 && getComputedStyle(input).visibility !== 'hidden';
  }

  function isTextInput(input) {
    return TEXT_TYPES.has((input.getAttribute('type') ?? '').toLowerCase());
  }

  function scopeOf(password) {
    return password.form ?? password.ownerDocument;
  }

  function inputsOf(scope) {
    return Array.from(scope.querySelectorAll('input')).filter(usable);
  }

  // The username of a password field: the text field marked for it, else the last text field before it
  // in the same form (or, outside any form, in the document).
  function usernameFor(password, inputs) {
    const before = inputs.slice(0, inputs.indexOf(password)).filter(isTextInput);
    const marked = before.filter((input) => /username|email/.test(input.autocomplete));
    if (marked.length) return marked[marked.length - 1];
    const hinted = before.filter((input) => USERNAME_HINT.test(`${input.name} ${input.id} ${input.type}`));
    if (hinted.length) return hinted[hinted.length - 1];
    return before.length ? before[before.length - 1] : null;
  }

  // One entry per form (or form-less group): the username field, the password to fill (the first) and
  // the password a submit carries as new (the last, so a change form offers the new one).
  function loginGroups(root = document) {
    const groups = new Map();
    for (const password of root.querySelectorAll('input[type="password"]')) {
      if (!usable(password)) continue;
      const scope = scopeOf(password);
      const group = groups.get(scope);
      if (group) {
        group.passwords.push(password);
        continue;
      }
      const inputs = inputsOf(scope);
      groups.set(scope, { form: password.form, username: usernameFor(password, inputs), passwords: [password] });
    }
    return Array.from(groups.values());
  }

  const CARD_FIELDS = {
    number: { autocomplete: 'cc-number', hint: /card.?(number|no)|cc.?num|cardnumber/i },
    holder: { autocomplete: 'cc-name', hint: /card.?holder|cc.?name|name.?on.?card/i },
    expiry: { autocomplete: 'cc-exp', hint: /expir|cc.?exp|valid/i },
    cvv: { autocomplete: 'cc-csc', hint: /cvv|cvc|csc|security.?code/i },
  };

  function cardField(form, kind) {
    const inputs = inputsOf(form);
    return (
      inputs.find((input) => input.autocomplete === kind.autocomplete) ??
      inputs.find((input) => kind.hint.test(`${input.name} ${input.id}`)) ??
      null
    );
  }

  // The card fields of a form, or null when it has no card number.
  function cardGroup(form) {
    const number = cardField(form, CARD_FIELDS.number);
    if (!number) return null;
    const group = { form, number };
    for (const name of ['holder', 'expiry', 'cvv']) group[name] = cardField(form, CARD_FIELDS[name]);
    return group;
  }

  return { loginGroups, cardGroup, usable };
})();
