(function () {
  "use strict";
  // The user center (module `usercenter`): settings and account page, opened from the avatar menu
  // on one of its seven tabs. The tabs are listed in the secondary sidebar; each tab's markup and
  // actions live in its own file (QM_UC_MYINFO, QM_UC_GENERAL, QM_UC_DOCK, QM_UC_PAGES,
  // QM_UC_ABOUT). This file holds the view state, the drawing and the event dispatch.
  //
  // A tab pane is { key, render(ctx), after?(ctx), act: { name(ctx, element, event) },
  // onInput?, onChange?, onKeyDown?, onMouseDown?, usesStore? }. `ctx` is the mount: its scope,
  // the pane element, redraw(), setTab(key), focusLater(act, id).

  const state = { tab: "myinfo" }; // kept for the application run, across mounts

  let view = null; // the mount in the page; null while the module is not shown
  let pendingFocus = null; // { act, id, tab }: the control to focus after the next drawing

  const U = () => window.QM_UI;
  const R = () => window.QM_UC_RULES;
  const isTab = (key) => R().TABS.some((t) => t.key === key);

  function panes() {
    const p = window.QM_UC_PAGES;
    return {
      myinfo: window.QM_UC_MYINFO,
      general: window.QM_UC_GENERAL,
      modules: window.QM_UC_DOCK,
      shortcuts: p.shortcuts,
      theme: p.theme,
      widgets: p.widgets,
      about: window.QM_UC_ABOUT,
    };
  }

  const paneOf = (key) => panes()[key];
  const shown = () => !!(view && view.body && view.body.isConnected);

  // ---- focus across redraws -------------------------------------------------------------------

  const FOCUS_KEYS = ["act", "id", "value", "set", "tab", "kind"];

  function focusKeyOf(el) {
    if (!el || !view) return null;
    const inside = view.body.contains(el) || (view.side && view.side.contains(el));
    if (!inside || !el.dataset) return null;
    const key = {};
    for (const k of FOCUS_KEYS) if (el.dataset[k] !== undefined) key[k] = el.dataset[k];
    return Object.keys(key).length ? key : null;
  }

  function focusTo(key) {
    if (!key || !view) return false;
    const roots = [view.body, view.side].filter(Boolean);
    for (const root of roots) {
      for (const el of root.querySelectorAll("[data-act], [data-set], [data-tab]")) {
        if (Object.keys(key).every((k) => key[k] === undefined || el.dataset[k] === key[k])) {
          el.focus();
          return true;
        }
      }
    }
    return false;
  }

  /** Focuses a control once the current action (a dialog closing, a redraw) is over. */
  function focusLater(act, id) {
    pendingFocus = { act, id };
    if (view) {
      view.scope.after(0, () => {
        if (pendingFocus && focusTo(pendingFocus)) pendingFocus = null;
      });
    }
  }

  // ---- drawing --------------------------------------------------------------------------------

  function tabsHtml() {
    const { html } = U();
    return html`<div class="uc-tabs" role="tablist" aria-orientation="vertical" aria-label="用户中心">${R().TABS.map((t) => {
      const on = t.key === state.tab;
      return html`<button type="button" role="tab" class="uc-tab${on ? " on" : ""}" id="uc-tab-${t.key}" data-tab="${t.key}"
        aria-selected="${on ? "true" : "false"}" aria-controls="uc-panel" tabindex="${on ? "0" : "-1"}">${t.label}</button>`;
    })}</div>`;
  }

  function draw() {
    if (!shown()) return;
    const { html } = U();
    const scroller = view.body.closest(".main-content") || view.body;
    const y = scroller.scrollTop;
    const focus = pendingFocus || focusKeyOf(document.activeElement);
    pendingFocus = null;
    if (view.side) view.side.innerHTML = html`<div class="uc-side"><h2 class="uc-side-title">用户中心</h2>${tabsHtml()}</div>`;
    const pane = paneOf(state.tab);
    view.body.innerHTML = html`<div class="uc${view.side ? "" : " uc-inline"}">${view.side ? "" : tabsHtml()}
      <div class="uc-pane uc-pane-${state.tab}" id="uc-panel" role="tabpanel" aria-labelledby="uc-tab-${state.tab}">${pane.render(view)}</div></div>`;
    view.pane = view.body.querySelector(".uc-pane");
    scroller.scrollTop = y;
    if (focus) focusTo(focus);
    if (pane.after) {
      try {
        pane.after(view);
      } catch (e) {
        console.error(`[usercenter] ${state.tab}`, e);
      }
    }
  }

  function setTab(key) {
    if (!isTab(key)) return;
    state.tab = key;
    pendingFocus = { tab: key };
    draw();
  }

  // ---- events ---------------------------------------------------------------------------------

  function onClick(e) {
    const tab = e.target.closest("[data-tab]");
    if (tab) {
      setTab(tab.dataset.tab);
      return;
    }
    const b = e.target.closest("[data-act]");
    if (!b || !view.body.contains(b) || b.disabled) return;
    const pane = paneOf(state.tab);
    const fn = pane.act && Object.prototype.hasOwnProperty.call(pane.act, b.dataset.act) ? pane.act[b.dataset.act] : null;
    if (fn) Promise.resolve(fn(view, b, e)).catch((err) => console.error(`[usercenter] ${b.dataset.act}`, err));
  }

  function forward(handler) {
    return (e) => {
      const pane = paneOf(state.tab);
      if (typeof pane[handler] === "function") pane[handler](e, view);
    };
  }

  /** Up / Down / Home / End move through the tabs and show the one reached. */
  function onTabKey(e) {
    const tab = e.target.closest && e.target.closest("[data-tab]");
    if (!tab) return;
    const keys = R().TABS.map((t) => t.key);
    const at = keys.indexOf(tab.dataset.tab);
    const next = { ArrowUp: at - 1, ArrowDown: at + 1, Home: 0, End: keys.length - 1 }[e.key];
    if (next === undefined) return;
    e.preventDefault();
    setTab(keys[(next + keys.length) % keys.length]);
  }

  // ---- the module -----------------------------------------------------------------------------

  function viewFor(api) {
    if (view && view.scope === api.scope) return view;
    const v = {
      scope: api.scope,
      body: null,
      side: null,
      pane: null,
      points: null, // unknown at every mount
      pointsPending: false,
      redraw: () => draw(),
      setTab,
      tab: () => state.tab,
      focusLater,
      mine: () => window.QM_UC_MYINFO.mine(),
    };
    api.scope.own(() => {
      if (view === v) view = null;
    });
    view = v;
    return v;
  }

  function mountSidebar(side, api) {
    const v = viewFor(api);
    v.side = side;
    api.scope.on(side, "click", onClick);
    api.scope.on(side, "keydown", onTabKey);
  }

  function mount(body, api) {
    const v = viewFor(api);
    v.body = body;
    api.setTop({});
    const { scope } = api;
    scope.on(body, "click", onClick);
    scope.on(body, "keydown", onTabKey);
    scope.on(body, "input", forward("onInput"));
    scope.on(body, "change", forward("onChange"));
    scope.on(body, "keydown", forward("onKeyDown"));
    scope.on(body, "mousedown", forward("onMouseDown"));
    if (window.QM_STORE) {
      scope.own(window.QM_STORE.subscribe(() => {
        if (paneOf(state.tab).usesStore) draw();
      }));
    }
    draw();
  }

  function open(tab) {
    if (isTab(tab)) state.tab = tab;
    if (window.QM_SHELL) window.QM_SHELL.go("usercenter");
  }

  function refresh() {
    draw();
  }

  function openFaq() {
    return window.QM_UC_ABOUT.openFaq();
  }

  QM_REGISTRY.attach("usercenter", {
    open,
    refresh,
    openFaq,
    mount,
    mountSidebar,
  });
})();
