// The fill menu, the save prompt and the short notice, each drawn in a closed shadow root so that the
// page's scripts can neither read nor click them.
'use strict';

const tamrelUi = (() => {
  const api = globalThis.browser ?? globalThis.chrome;
  const text = (key, ...values) => api.i18n.getMessage(key, values) || key;
  const direction = () => api.i18n.getMessage('@@bidi_dir') || 'ltr';

  const STYLE = `
    :host { all: initial; }
    .panel { position: fixed; z-index: 2147483647; box-sizing: border-box; min-width: 240px; max-width: 340px;
      background: #ffffff; color: #1c2430; border: 1px solid #c9d1dc; border-radius: 8px;
      box-shadow: 0 6px 24px rgba(16, 24, 40, 0.18); font: 14px/1.4 system-ui, sans-serif; padding: 6px; }
    .title { font-weight: 600; padding: 4px 8px 6px; }
    .warning { color: #8a4b00; background: #fff4e0; border-radius: 6px; padding: 6px 8px; margin: 4px 0; }
    button { all: unset; box-sizing: border-box; display: block; width: 100%; cursor: pointer; border-radius: 6px;
      padding: 6px 8px; text-align: start; }
    button:hover, button:focus-visible { background: #e8eef7; outline: none; }
    .name { display: block; font-weight: 600; }
    .user { display: block; color: #5a6575; font-size: 12px; direction: ltr; unicode-bidi: isolate; }
    [dir="rtl"] .user { text-align: right; }
    .actions { display: flex; gap: 6px; flex-wrap: wrap; justify-content: flex-end; padding-top: 6px; }
    .actions button { width: auto; text-align: center; border: 1px solid #c9d1dc; }
    .actions button.primary { background: #1f5fbf; color: #ffffff; border-color: #1f5fbf; }
    .detail { color: #5a6575; padding: 0 8px; direction: ltr; unicode-bidi: isolate; }
    [dir="rtl"] .detail { text-align: right; }
  `;

  function mount(name) {
    const hostElement = document.createElement('tamrel-' + name);
    const shadow = hostElement.attachShadow({ mode: 'closed' });
    const style = document.createElement('style');
    style.textContent = STYLE;
    const panel = document.createElement('div');
    panel.className = 'panel';
    panel.dir = direction();
    panel.lang = text('@@ui_locale').startsWith('ar') ? 'ar' : 'en';
    shadow.append(style, panel);
    document.documentElement.append(hostElement);
    return { hostElement, panel };
  }

  function element(tag, className, content) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (content !== undefined) node.textContent = content;
    return node;
  }

  let openMenu = null;

  function closeMenu() {
    if (!openMenu) return;
    openMenu.hostElement.remove();
    document.removeEventListener('pointerdown', openMenu.outside, true);
    openMenu = null;
  }

  function placeBelow(panel, field) {
    const box = field.getBoundingClientRect();
    panel.style.top = `${Math.min(box.bottom + 4, window.innerHeight - 60)}px`;
    if (direction() === 'rtl') panel.style.right = `${Math.max(4, window.innerWidth - box.right)}px`;
    else panel.style.left = `${Math.max(4, box.left)}px`;
  }

  // Shows the logins for the page under `field`; `onPick(item, confirmInsecure)` fills. On an http page
  // a pick first asks, in the menu itself.
  function showMenu(field, items, insecure, onPick) {
    closeMenu();
    const menu = mount('menu');
    menu.panel.setAttribute('role', 'listbox');
    menu.panel.append(element('div', 'title', text('menuTitle')));
    if (insecure) menu.panel.append(element('div', 'warning', text('insecurePage')));
    for (const item of items) {
      const button = element('button');
      button.setAttribute('role', 'option');
      button.dataset.id = item.id;
      button.append(element('span', 'name', item.name), element('span', 'user', item.username));
      button.addEventListener('click', () => (insecure ? confirmInsecure(menu, item, onPick) : onPick(item, false)));
      menu.panel.append(button);
    }
    placeBelow(menu.panel, field);
    menu.outside = (event) => {
      if (event.target !== menu.hostElement && event.target !== field) closeMenu();
    };
    document.addEventListener('pointerdown', menu.outside, true);
    menu.panel.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        closeMenu();
        field.focus();
      }
    });
    openMenu = menu;
    return menu;
  }

  function confirmInsecure(menu, item, onPick) {
    menu.panel.replaceChildren(
      element('div', 'title', item.name),
      element('div', 'warning', text('insecureConfirm')),
    );
    const actions = element('div', 'actions');
    const fill = element('button', 'primary', text('fillAnyway'));
    fill.addEventListener('click', () => onPick(item, true));
    const cancel = element('button', '', text('cancel'));
    cancel.addEventListener('click', closeMenu);
    actions.append(cancel, fill);
    menu.panel.append(actions);
    fill.focus();
  }

  function menuIsOpen() {
    return openMenu !== null;
  }

  let openPrompt = null;

  function closePrompt() {
    openPrompt?.hostElement.remove();
    openPrompt = null;
  }

  // The save or update question for an offer; `onAnswer` gets the engine's word for the choice.
  function showPrompt(offer, onAnswer) {
    closePrompt();
    const prompt = mount('prompt');
    prompt.panel.style.top = '12px';
    prompt.panel.style.insetInlineEnd = '12px';
    prompt.panel.setAttribute('role', 'dialog');
    const kind = offer.kind === 'update' ? 'update' : offer.kind === 'card' ? 'card' : 'save';
    const title = { save: 'saveTitle', update: 'updateTitle', card: 'saveCardTitle' }[kind];
    prompt.panel.setAttribute('aria-label', text(title));
    prompt.panel.append(element('div', 'title', text(title)));
    prompt.panel.append(element('div', 'detail', offer.itemName || offer.site || ''));
    if (offer.username) prompt.panel.append(element('div', 'detail', offer.username));
    const actions = element('div', 'actions');
    const choices = [
      ['dismiss', 'notNow', ''],
      ['never', 'never', ''],
      [kind === 'update' ? 'update' : 'save', kind === 'update' ? 'update' : 'save', 'primary'],
    ];
    for (const [answer, label, className] of choices) {
      const button = element('button', className, text(label));
      button.dataset.answer = answer;
      button.addEventListener('click', () => {
        closePrompt();
        onAnswer(answer);
      });
      actions.append(button);
    }
    prompt.panel.append(actions);
    openPrompt = prompt;
    return prompt;
  }

  function showNotice(message) {
    const notice = mount('notice');
    notice.panel.style.top = '12px';
    notice.panel.style.insetInlineEnd = '12px';
    notice.panel.setAttribute('role', 'status');
    notice.panel.append(element('div', 'title', message));
    setTimeout(() => notice.hostElement.remove(), 6000);
    return notice;
  }

  return { showMenu, closeMenu, menuIsOpen, showPrompt, showNotice, text };
})();
