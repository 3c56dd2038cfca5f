// The avatar menu: the popover above the avatar button that leads to the account and service
// views, and the small dialog in which the server address is changed.
(function () {
  "use strict";

  let menu = null; // { pop, anchor, onDocClick, onKey, timer } while open
  let anchorEl = null;

  // The kit loads before this script.
  const toast = (msg) => QM_UI.toast(msg);

  function isAccount() {
    const c = window.QM_CLOUD;
    return !!(c && c.isConfigured() && c.isAccount());
  }

  const trimmed = (v) => (typeof v === "string" ? v.trim() : "");

  /** The name shown in the menu header for the current identity. */
  function userLabel() {
    if (!isAccount()) return "未登录";
    let mine = null;
    try {
      mine = window.QM_STORE ? QM_STORE.field("mine") : null;
    } catch (e) {
      mine = null;
    }
    mine = mine || {};
    return trimmed(mine.nickname) || trimmed(mine.phoneMasked) || trimmed(QM_CLOUD.getAccountUser()) || "已登录";
  }

  // ---- routes ----
  // The rows are the modules' own (their manifests): a row opens its module, or calls one of the
  // module's members; a row for accounts opens the login dialog while signed out.

  function signIn() {
    if (window.QM_LOGIN) QM_LOGIN.openForShell();
    else toast("登录未加载");
  }

  function run(row) {
    if (row.account && !isAccount()) return signIn();
    const m = (window.QM_MODULES && QM_MODULES[row.id]) || null;
    if (row.call) {
      if (m && typeof m[row.call] === "function") m[row.call](row.arg);
      else toast(row.missing + "未加载");
    } else if (m && typeof m.mount === "function" && window.QM_SHELL) {
      QM_SHELL.go(row.id);
    } else {
      toast(row.missing + "未加载");
    }
  }

  function act(name) {
    // Signed out, the row under the header is the way in: the avatar button says "未登录 · 点击登录".
    if (name === "signin") return signIn();
    const row = QM_REGISTRY.menu().find((r) => r.act === name);
    if (row) run(row);
  }

  // ---- the popover ----

  function menuHtml() {
    const { html, icon } = QM_UI;
    const rows = QM_REGISTRY.menu().filter((row) => row.group !== "head").map((row, i, all) => html`
      ${i && row.group !== all[i - 1].group ? html`<div class="avatar-divider" role="separator"></div>` : ""}
      <button type="button" class="avatar-item" role="menuitem" data-act="${row.act}">${icon(row.icon, 15)}<span>${row.label}</span></button>`);
    const name = userLabel();
    return html`<button type="button" class="avatar-head" role="menuitem" data-act="user">
        <span class="avatar-name" title="${name}">${name}</span><span class="avatar-vip">VIP</span></button>
      ${isAccount() ? "" : html`<button type="button" class="avatar-item avatar-signin" role="menuitem" data-act="signin">${icon("user", 15)}<span>点击登录</span></button>`}
      <div class="avatar-divider" role="separator"></div>${rows}`;
  }

  /** Redraws the open menu after a sign-in or a new nickname, keeping the focus on its row. */
  function refreshLabels() {
    if (!menu) return;
    QM_UI.keepFocus(() => {
      menu.pop.innerHTML = menuHtml();
    }, false);
  }

  function items() {
    return menu ? [...menu.pop.querySelectorAll('[role="menuitem"]')] : [];
  }

  /** Closes the menu; when the focus was in it, it goes back to the avatar button. */
  function closeToAnchor() {
    const back = menu && (menu.pop.contains(document.activeElement) || document.activeElement === document.body) ? menu.anchor : null;
    close();
    if (back && back.isConnected) back.focus();
  }

  function onKey(ev) {
    if (ev.key === "Escape") {
      ev.preventDefault();
      ev.stopImmediatePropagation();
      closeToAnchor();
      return;
    }
    // Tab leaves the menu: it closes and the focus goes on from the avatar button.
    if (ev.key === "Tab") {
      if (!menu.pop.contains(document.activeElement)) return;
      closeToAnchor();
      if (ev.shiftKey) ev.preventDefault();
      return;
    }
    if (!["ArrowDown", "ArrowUp", "Home", "End"].includes(ev.key)) return;
    const list = items();
    if (!list.length) return;
    ev.preventDefault();
    const i = list.indexOf(document.activeElement);
    const step = ev.key === "ArrowDown" ? 1 : -1;
    let next = i < 0 ? (step > 0 ? 0 : list.length - 1) : (i + step + list.length) % list.length;
    if (ev.key === "Home") next = 0;
    if (ev.key === "End") next = list.length - 1;
    list[next].focus();
  }

  function open() {
    if (menu) {
      refreshLabels();
      return;
    }
    const anchor = anchorEl || document.getElementById("user-avatar");
    const rail = anchor && anchor.parentElement;
    if (!rail) return;
    const pop = document.createElement("div");
    pop.id = "avatarPopover";
    pop.className = "avatar-popover";
    pop.setAttribute("role", "menu");
    pop.setAttribute("aria-label", "个人菜单");
    pop.innerHTML = menuHtml();
    pop.addEventListener("click", (ev) => {
      ev.stopPropagation();
      const row = ev.target.closest("[data-act]");
      if (!row) return;
      // The avatar button holds the focus while the row runs, so a dialog it opens comes back to it.
      closeToAnchor();
      act(row.dataset.act);
    });
    // The popover is placed against the rail, which may not be positioned by itself.
    if (getComputedStyle(rail).position === "static") rail.style.position = "relative";
    rail.appendChild(pop);
    const onDocClick = (ev) => {
      if (!pop.contains(ev.target) && !(anchor && anchor.contains(ev.target))) close();
    };
    // Installed on the next turn, so the click that opened the menu does not close it again.
    const timer = setTimeout(() => document.addEventListener("click", onDocClick), 0);
    document.addEventListener("keydown", onKey, true);
    menu = { pop, anchor, onDocClick, timer };
    if (anchor) {
      anchor.setAttribute("aria-haspopup", "menu");
      anchor.setAttribute("aria-controls", pop.id);
      anchor.setAttribute("aria-expanded", "true");
    }
    // Opened by a key, the menu takes the focus.
    if (QM_UI.fromKeyboard && QM_UI.fromKeyboard()) items()[0].focus();
  }

  function close() {
    if (!menu) return;
    clearTimeout(menu.timer);
    document.removeEventListener("click", menu.onDocClick);
    document.removeEventListener("keydown", onKey, true);
    if (menu.anchor) menu.anchor.setAttribute("aria-expanded", "false");
    menu.pop.remove();
    menu = null;
  }

  function toggle(anchor) {
    if (anchor) anchorEl = anchor;
    if (menu) close();
    else open();
  }

  // ---- service settings ----

  function currentAddress() {
    return QM_CLOUD.getEnv() || QM_CLOUD.DEFAULT_ENV;
  }

  /**
   * Applies a typed address: another server only once the local data is released (pushed, or
   * given up by the user's choice), the same one keeping it. Answers false while the dialog must
   * stay open; the dialog closes while the session reconnects.
   */
  async function applyAddress(input) {
    const v = input.value.trim();
    if (!QM_LOGIN.isFullAddress(v)) {
      const text = "请输入完整地址，如 " + QM_CLOUD.DEFAULT_ENV;
      toast(text);
      QM_UI.fieldError(input, text);
      return false;
    }
    if (v === currentAddress()) return true;
    if (!QM_CLOUD.isSameServer(v) && !(await QM_IDENTITY.release("env"))) return false;
    QM_IDENTITY.switchServer(v).then(
      (r) => toast(r.enabled ? "服务地址已保存并连接" : "已保存，但连接失败"),
      (e) => console.warn("[avatar] server change:", e),
    );
    return true;
  }

  function showServiceSettings() {
    if (!window.QM_CLOUD) {
      toast("云服务未加载");
      return;
    }
    // Only Enter and "完成" apply what was typed: the close button, the backdrop and Escape leave
    // the address in effect as it was.
    QM_UI.openModal({
      title: "服务设置",
      okLabel: "完成",
      hideCancel: true,
      cls: "avatar-service",
      bodyHtml: QM_UI.html`<label class="avatar-service-label" for="avatar-service-input">服务地址</label>
        <input id="avatar-service-input" class="input avatar-service-input" type="text" spellcheck="false" autocomplete="off" value="${currentAddress()}">
        <p class="avatar-service-hint">默认连线上后端；改成本机地址即可做本地联调。改完自动重连，并清掉本机镜像后重拉。</p>`,
      onReady(node) {
        const input = node.querySelector("#avatar-service-input");
        input.addEventListener("keydown", (e) => {
          if (e.key !== "Enter" || e.isComposing || e.keyCode === 229) return; // an input method's Enter
          e.preventDefault();
          // Enter on the unchanged address changes nothing and leaves the dialog open.
          if (input.value.trim() !== currentAddress()) node.querySelector('[data-act="ok"]').click();
        });
      },
      onOk: (node) => applyAddress(node.querySelector("#avatar-service-input")),
    });
  }

  window.QM_AVATAR = {
    toggle,
    open,
    close,
    isOpen: () => !!menu,
    refreshLabels,
    showServiceSettings,
    userLabel,
  };
})();
