(function () {
  "use strict";
  // The frame controller: the module dock and routing (one mounted module at a time), the work
  // area's title row, the avatar button, the sync-status text and the start sequence of the page.
  // Parts that are not loaded are skipped, so the page runs with whatever is there.
  //
  // Every mount gets its own scope (api.scope): what the module binds, starts or subscribes to
  // through it is released when the module is left — after its own unmount(), or at once when its
  // mount throws.

  const DOCK_KEY = "qimu_dock_modules";
  const UPDATE_DELAY_MS = 2500;

  const els = { dock: null, avatar: null, side: null, main: null };
  let current = null;
  let scope = null; // the mounted module's scope
  let topOptions = {};
  let topEl = null;
  let dockDrawn = "";

  const ui = () => window.QM_UI;
  const has = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  // The modules that may sit on the dock, and a new dock, as their manifests declare them.
  const dockEntry = (id) => window.QM_REGISTRY.dock().find((m) => m.id === id);
  const defaultDock = () => window.QM_REGISTRY.defaultDock().slice();

  // Runs one optional step; a missing part is skipped and a failing one is logged, never fatal.
  function step(label, fn) {
    try {
      return fn();
    } catch (e) {
      console.error(`[frame] ${label}`, e);
      return undefined;
    }
  }

  function registered(id) {
    const reg = window.QM_MODULES;
    if (!reg || typeof id !== "string" || !has(reg, id)) return null;
    const m = reg[id];
    return m && typeof m.mount === "function" ? m : null;
  }

  // ---- dock -----------------------------------------------------------------------------------

  function getDockIds() {
    const ids = window.QM_LOCAL.json(DOCK_KEY);
    if (!Array.isArray(ids) || !ids.length) return defaultDock();
    const known = ids.filter((id, i) => dockEntry(id) && ids.indexOf(id) === i);
    return known.length ? known : defaultDock();
  }

  function setDockIds(ids) {
    window.QM_LOCAL.setJson(DOCK_KEY, Array.isArray(ids) ? ids : [], "frame");
    renderDock();
    renderAvatar();
  }

  function renderDock() {
    if (!els.dock) return;
    const ids = getDockIds();
    const key = ids.join(",") + "|" + current;
    if (key === dockDrawn) return; // keep focus and hover when nothing changed
    dockDrawn = key;
    const { html, icon } = ui();
    els.dock.innerHTML = html`${ids.map((id) => {
      const m = dockEntry(id);
      return html`<button type="button" class="dock-item${id === current ? " active" : ""}" data-id="${id}" title="${m.name}"
        ${id === current ? html`aria-current="page"` : ""}>${icon(m.icon, 20)}<span class="dock-label">${m.name}</span></button>`;
    })}`;
  }

  // ---- avatar ---------------------------------------------------------------------------------

  function cloudCall(name, fallback) {
    const c = window.QM_CLOUD;
    if (!c || typeof c[name] !== "function") return fallback;
    try {
      return c[name]();
    } catch (e) {
      console.warn(`[frame] cloud ${name}`, e);
      return fallback;
    }
  }

  function mine() {
    const store = window.QM_STORE;
    if (!store || typeof store.field !== "function") return null;
    const m = step("mine", () => store.field("mine"));
    return m && typeof m === "object" ? m : null;
  }

  function avatarFallback(me) {
    const letter = window.QM_VALUES.initial(me && me.nickname);
    return letter ? { text: letter } : { html: ui().icon("user", 22) };
  }

  function paintFallback(btn, me) {
    const f = avatarFallback(me);
    if (f.text) btn.textContent = f.text;
    else btn.innerHTML = f.html;
  }

  function renderAvatar() {
    const btn = els.avatar;
    if (!btn) return;
    const account = !!cloudCall("isAccount", false);
    btn.title = account ? cloudCall("getAccountUser", "") || "账号" : "未登录 · 点击登录";
    btn.setAttribute("aria-label", btn.title);
    const me = mine();
    const url = me && me.avatar ? ui().resolveAssetUrl(me.avatar) : null;
    if (url) {
      const img = btn.querySelector("img");
      if (img && img.getAttribute("src") === url) return;
      const pic = document.createElement("img");
      pic.alt = "";
      pic.addEventListener("error", () => {
        pic.remove();
        paintFallback(btn, mine());
      });
      pic.src = url;
      ui().clear(btn);
      btn.appendChild(pic);
      return;
    }
    paintFallback(btn, me);
  }

  // ---- sync status ----------------------------------------------------------------------------

  function syncStatusText() {
    const cloud = window.QM_CLOUD;
    if (!cloud) return "云同步不可用";
    if (!cloudCall("isConfigured", false)) return "未连接服务端";
    const store = window.QM_STORE;
    const s = (store && typeof store.syncState === "function" && step("syncState", () => store.syncState())) || {};
    if (s.pushing) return "";
    if (s.pending) return "";
    if (!s.hydrated) return "尚未拉到云端数据";
    if (s.reason === "no-base") return "云端读取失败，已跳过同步";
    if (s.reason === "rebase-failed") return "推送前对齐云端失败，已暂缓上传";
    if (s.at && s.ok === false) return "同步失败：" + (s.reason || "");
    return "";
  }

  function drawSyncText() {
    const box = document.getElementById("tb-sync");
    if (!box) return;
    const text = syncStatusText();
    box.textContent = text;
    box.title = text;
    box.hidden = !text;
    box.classList.toggle("bad", !!text);
  }

  // While neither local storage nor the host's copy could take the last change, it lives only in
  // memory: the user must know before quitting.
  function drawStorageWarning() {
    const box = document.getElementById("storage-warning");
    const store = window.QM_STORE;
    if (!box || !store || typeof store.syncState !== "function") return;
    const unsaved = !!(step("syncState", () => store.syncState()) || {}).unsaved;
    if (box.hidden === !unsaved) return;
    box.hidden = !unsaved;
    box.textContent = unsaved ? "改动没能存到本机（存储已满或无法写入），目前只在内存里。请保持应用开启、连上服务端同步，或腾出磁盘空间。" : "";
  }

  function reportLoadProblem(problem) {
    const U = ui();
    U.openModal({
      title: "本机副本没能读取",
      bodyHtml: U.html`<p class="confirm-text">${problem}。</p>
        <p class="confirm-text">已改用浏览器存储里上一次完整保存的数据，之后的改动可能不在其中；连上服务端后，云端已有的数据会合并回来。</p>`,
      okLabel: "知道了",
      hideCancel: true,
    });
  }

  function drawStatus() {
    drawSyncText();
    drawStorageWarning();
  }

  function redraw() {
    drawStatus();
    renderDock();
    renderAvatar();
  }

  // ---- title row and routing ------------------------------------------------------------------

  function renderTop() {
    if (!topEl) return;
    const o = topOptions;
    const U = ui();
    topEl.className = "main-top" + (o.headCls ? " " + o.headCls : "");
    U.clear(topEl);
    if (!o.title) {
      topEl.hidden = true;
      return;
    }
    topEl.hidden = false;
    topEl.appendChild(U.el("div", "main-top-text",
      U.html`<h2 class="main-title">${o.title}</h2>${o.sub ? U.html`<div class="main-sub">${o.sub}</div>` : ""}`));
    const actions = U.el("div", "main-actions");
    (Array.isArray(o.actions) ? o.actions : []).forEach((a) => {
      if (!a) return;
      const b = U.el("button", "btn" + (a.primary ? " btn-primary" : "") + (a.cls ? " " + a.cls : ""),
        U.html`${a.icon ? U.icon(a.icon, 15) : ""}<span>${a.label}</span>`);
      b.type = "button";
      b.addEventListener("click", (e) => {
        if (typeof a.onClick === "function") a.onClick(e);
      });
      actions.appendChild(b);
    });
    topEl.appendChild(actions);
  }

  function apiFor(mounted) {
    return {
      setTop(options) {
        if (mounted.disposed) return; // a left module's late call
        topOptions = options && typeof options === "object" ? options : {};
        renderTop();
      },
      go,
      scope: mounted,
    };
  }

  /** Leaves the mounted module: its own unmount() first, then everything its scope holds. */
  function leave() {
    const prev = registered(current);
    if (prev && typeof prev.unmount === "function") step(`unmount ${current}`, () => prev.unmount());
    if (scope) scope.dispose();
    scope = null;
    if (window.QM_DD) step("popover", () => window.QM_DD.closeAll());
  }

  function go(id) {
    const next = registered(id);
    if (!next) return;
    leave();

    current = id;
    topOptions = {};
    renderDock();
    renderAvatar();

    const U = ui();
    const main = els.main;
    if (!main) return;
    U.clear(main);
    topEl = U.el("div", "main-top");
    topEl.hidden = true;
    const body = U.el("div", "main-body");
    main.appendChild(topEl);
    main.appendChild(body);
    main.scrollTop = 0;

    const mounted = window.QM_SCOPE.create(id);
    scope = mounted;
    window.QM_SCOPE.activate(mounted);
    const api = apiFor(mounted);
    const side = els.side;
    if (side) {
      U.clear(side);
      side.hidden = typeof next.mountSidebar !== "function";
      if (!side.hidden) step(`sidebar ${id}`, () => next.mountSidebar(side, api));
    }
    try {
      next.mount(body, api);
    } catch (e) {
      console.error(`[frame] mount ${id}`, e);
      // What the failed mount had set up goes at once; the module stays current with a notice.
      mounted.dispose();
      body.innerHTML = U.empty("这个页面没能打开", "请稍后再试，或重启应用", "alert");
    }
  }

  function getCurrent() {
    return current;
  }

  function remount() {
    if (current) go(current);
  }

  /**
   * The session and its data arrived under the mounted module (the first pull). A module with
   * refresh() brings itself up to date in place, keeping what the user is typing, an open
   * editor and the scroll position; any other is mounted anew.
   */
  function refreshCurrent() {
    const mod = registered(current);
    if (mod && typeof mod.refresh === "function") step(`refresh ${current}`, () => mod.refresh());
    else remount();
  }

  // ---- identity and points --------------------------------------------------------------------

  /**
   * reason: "login", "logout" or "env". opts.sameServer (with "env"): the address saved is the
   * server already in use, whose account the local data belongs to: it is merged again, not
   * replaced.
   */
  async function afterAuthChange(reason, opts) {
    const store = window.QM_STORE;
    if (store) {
      try {
        if (reason === "login") {
          await store.adoptIdentity();
        } else if (reason === "env" && opts && opts.sameServer) {
          await store.hydrate({ force: true });
        } else {
          await store.reset();
          await store.hydrate();
        }
      } catch (e) {
        console.warn("[frame] identity change", e);
      }
    }
    redraw();
    refreshUserPoints();
    if (window.QM_AVATAR && typeof window.QM_AVATAR.refreshLabels === "function") {
      step("avatar labels", () => window.QM_AVATAR.refreshLabels());
    }
    remount();
  }

  function refreshUserPoints() {
    const tb = window.QM_TITLEBAR;
    if (!tb || typeof tb.refreshUserPoints !== "function") return Promise.resolve();
    return Promise.resolve(step("points", () => tb.refreshUserPoints())).catch((e) => {
      console.warn("[frame] points", e);
    });
  }

  function updateUserPointsDisplay(points, trend) {
    const tb = window.QM_TITLEBAR;
    if (tb && typeof tb.updateUserPointsDisplay === "function") tb.updateUserPointsDisplay(points, trend);
  }

  // ---- start ----------------------------------------------------------------------------------

  const EDITABLE = 'input, textarea, [contenteditable="true"], [contenteditable=""], [data-custom-context-menu]';

  function onContextMenu(e) {
    const t = e.target && e.target.nodeType === 1 ? e.target : e.target && e.target.parentElement;
    if (t && t.closest && t.closest(EDITABLE)) return;
    e.preventDefault();
  }

  function callPart(ns, fn) {
    const part = window[ns];
    if (!part || typeof part[fn] !== "function") return undefined;
    const out = step(`${ns}.${fn}`, () => part[fn]());
    if (out && typeof out.catch === "function") out.catch((e) => console.warn(`[frame] ${ns}.${fn}`, e));
    return out;
  }

  let starting = null;

  /** Starts the page once; every call answers the same promise, settled when the start is done. */
  function start() {
    if (!starting) starting = run();
    return starting;
  }

  async function run() {
    els.dock = document.getElementById("dock");
    els.avatar = document.getElementById("user-avatar");
    els.side = document.getElementById("sub-sidebar");
    els.main = document.getElementById("main-content");

    callPart("QM_THEME", "apply");
    callPart("QM_SETTINGS", "boot");
    callPart("QM_BALL", "init");
    callPart("QM_SHORTCUTS", "init");
    callPart("QM_TITLEBAR", "bind");

    document.addEventListener("contextmenu", onContextMenu);
    if (els.avatar) {
      els.avatar.addEventListener("click", (e) => {
        e.stopPropagation(); // the popover's outside-click rule must not close the menu at once
        const menu = window.QM_AVATAR;
        if (menu && typeof menu.toggle === "function") step("avatar menu", () => menu.toggle(els.avatar));
      });
    }
    if (els.dock) {
      els.dock.addEventListener("click", (e) => {
        const b = e.target.closest && e.target.closest(".dock-item");
        if (b && els.dock.contains(b)) go(b.getAttribute("data-id"));
      });
    }

    const store = window.QM_STORE;
    if (store) {
      if (typeof store.onSync === "function") store.onSync(drawStatus);
      if (typeof store.subscribe === "function") {
        store.subscribe(() => {
          redraw();
          callPart("QM_BALL", "pushState");
        });
      }
    }

    // The copy on this machine is complete before anything is drawn from it (at once unless
    // local storage missed the last save and the host's copy has to be read).
    if (store && typeof store.ready === "function") {
      try {
        await store.ready();
      } catch (e) {
        console.warn("[frame] local copy", e);
      }
      const problem = typeof store.loadProblem === "function" ? store.loadProblem() : "";
      if (problem) reportLoadProblem(problem);
    }

    go("todo");
    redraw();
    // Lets benchmarks and diagnostics see when the frame's first view is in the page.
    if (window.performance && typeof performance.mark === "function") performance.mark("qm-frame-ready");

    const cloud = window.QM_CLOUD;
    if (!cloud) return;
    try {
      if (typeof cloud.init === "function") await cloud.init();
    } catch (e) {
      console.warn("[frame] session", e);
    }
    drawStatus();
    if (store && typeof store.hydrate === "function") {
      try {
        await store.hydrate();
      } catch (e) {
        console.warn("[frame] first pull", e);
      }
    }
    redraw();
    refreshCurrent();
    setTimeout(() => callPart("QM_UPDATE", "checkSilently"), UPDATE_DELAY_MS);
    refreshUserPoints();
  }

  window.QM_SHELL = {
    go,
    getCurrent,
    getDockIds,
    setDockIds,
    afterAuthChange,
    refreshUserPoints,
    redraw,
    syncStatusText,
    start,
  };
  window.updateUserPointsDisplay = updateUserPointsDisplay;

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
