// Title bar: window buttons, drag regions, pin, appearance switch, refresh button and the points
// capsule. The main window has no system decorations, so this is how the user moves, minimises,
// maximises and hides it.
(function () {
  "use strict";

  const PREVIEW_TOAST = "窗口控制只在桌面端生效（浏览器里预览时用不到）";
  const PIN_KEY = "qimu_win_pinned";
  const DRAG_ATTR = "data-qm-drag-region";
  // A press on one of these (or inside one) is a click, never a window drag.
  const INTERACTIVE = "button, input, textarea, a, select, [data-no-drag]";

  const TITLES = {
    "mac-close": "关闭",
    "mac-min": "最小化",
    "mac-max": "全屏 / 缩放",
    "tb-refresh": "重新拉取云端数据",
    "tb-points": "我的积分 · 点击查看积分明细与兑换",
    "tb-trend-ico": "今日积分变动",
    "win-min": "最小化",
    "win-close": "关闭",
  };

  // The dark symbols on the macOS-style dots (drawn here: the kit has no such glyphs).
  const MAC_GLYPHS = {
    "mac-close": "M3 3l6 6M9 3l-6 6",
    "mac-min": "M2.5 6h7",
    "mac-max": "M3.5 8.5L8.5 3.5M5 3.5h3.5V7M7 8.5H3.5V5",
  };

  let bound = false;
  let maxSeq = 0; // only the newest maximise query may paint
  let pointsSeq = 0; // only the newest points refresh may paint
  let refreshing = false;

  const $ = (id) => document.getElementById(id);

  // The kit loads before this script.
  const icon = (name, size) => QM_UI.icon(name, size);
  const toast = (msg) => QM_UI.toast(msg);

  function setTitle(el, text) {
    if (!el) return;
    el.title = text;
    if (el.tagName === "BUTTON") el.setAttribute("aria-label", text);
  }

  function available() {
    const h = window.QM_HOST;
    return !!(h && h.window && typeof h.window.current === "function");
  }

  // Runs one operation on the current window; shell errors (thrown or rejected) are swallowed.
  async function winCall(op, ...args) {
    try {
      const w = window.QM_HOST.window.current();
      return { ok: true, value: await w[op](...args) };
    } catch (e) {
      console.warn("[titlebar] window." + op + " failed:", e);
      return { ok: false };
    }
  }

  function guarded(fn) {
    return () => {
      if (!available()) {
        toast(PREVIEW_TOAST);
        return;
      }
      fn();
    };
  }

  // ---- maximise state ----

  function paintMax(maximized) {
    const btn = $("win-max");
    if (!btn) return;
    btn.innerHTML = icon(maximized ? "winRestore" : "winMax", 14);
    setTitle(btn, maximized ? "还原" : "最大化");
    btn.classList.toggle("is-max", maximized);
  }

  async function syncMaxState() {
    const seq = ++maxSeq;
    if (!available()) {
      paintMax(false);
      return;
    }
    const r = await winCall("isMaximized");
    if (r.ok && seq === maxSeq) paintMax(!!r.value);
  }

  async function toggleMaximize() {
    await winCall("toggleMaximize");
    await syncMaxState();
  }

  // ---- pin ----

  function storedPin() {
    return QM_LOCAL.text(PIN_KEY) === "1";
  }

  function paintPin(pinned) {
    const btn = $("tb-pin");
    if (!btn) return;
    btn.innerHTML = icon("pin", 18);
    btn.classList.toggle("active", pinned);
    btn.setAttribute("aria-pressed", String(pinned));
    setTitle(btn, pinned ? "取消置顶" : "窗口置顶");
  }

  async function applyPin(pinned) {
    if (!available()) {
      toast(PREVIEW_TOAST);
      return;
    }
    await winCall("setAlwaysOnTop", pinned);
    QM_LOCAL.setText(PIN_KEY, pinned ? "1" : "0", "titlebar");
    paintPin(pinned);
    toast(pinned ? "已置顶主窗口" : "已取消置顶");
  }

  function restorePin() {
    const pinned = storedPin();
    paintPin(pinned);
    if (pinned && available()) winCall("setAlwaysOnTop", true);
  }

  // ---- appearance ----

  function isDark() {
    return !!(window.QM_THEME && QM_THEME.mode() === "dark");
  }

  function paintAppearance() {
    const btn = $("tb-appearance");
    if (!btn) return;
    const dark = isDark();
    btn.innerHTML = icon(dark ? "moon" : "sun", 18);
    setTitle(btn, dark ? "切换到浅色模式" : "切换到深色模式");
  }

  function toggleAppearance() {
    if (!window.QM_THEME) return;
    QM_THEME.toggleMode();
    paintAppearance();
    toast(isDark() ? "已切换到深色模式" : "已切换到浅色模式");
  }

  // ---- drag regions ----

  function markDragRegions() {
    const bar = $("titlebar");
    if (!bar) return;
    // A clickable capsule that is not a button still must not start a drag.
    const points = $("tb-points");
    if (points && !points.closest(INTERACTIVE)) {
      points.setAttribute("data-no-drag", "");
      points.setAttribute("role", "button");
      points.tabIndex = 0;
    }
    for (const el of [bar, ...bar.querySelectorAll("*")]) {
      const hit = el.closest(INTERACTIVE);
      if (hit && bar.contains(hit)) el.removeAttribute(DRAG_ATTR);
      else el.setAttribute(DRAG_ATTR, "");
    }
  }

  function onBarDoubleClick(ev) {
    const hit = ev.target.closest && ev.target.closest(INTERACTIVE);
    if (hit && $("titlebar").contains(hit)) return;
    if (available()) toggleMaximize();
  }

  // ---- refresh button and points capsule ----

  async function refresh() {
    if (refreshing) return;
    refreshing = true;
    const btn = $("tb-refresh");
    if (btn) {
      btn.classList.add("spin");
      setTimeout(() => btn.classList.remove("spin"), 620);
    }
    toast("正在拉取云端数据…");
    let ok = false;
    try {
      ok = !!(window.QM_STORE && (await QM_STORE.hydrate({ force: true })));
    } catch (e) {
      console.warn("[titlebar] refresh failed:", e);
    }
    refreshing = false;
    // The frame redraws the status text, the dock and the avatar; go() re-mounts the current view.
    const frame = window.QM_SHELL;
    if (frame && typeof frame.redraw === "function") frame.redraw();
    if (frame && typeof frame.getCurrent === "function" && frame.getCurrent()) frame.go(frame.getCurrent());
    toast(ok ? "已与云端对齐" : "云端读取失败，稍后再试");
  }

  function isAccount() {
    const c = window.QM_CLOUD;
    return !!(c && c.isConfigured() && c.isAccount());
  }

  function openPoints(ev) {
    if (ev) ev.stopPropagation();
    if (isAccount()) {
      const member = window.QM_MODULES && QM_MODULES.member;
      if (member && typeof member.gotoPoints === "function") member.gotoPoints();
      else toast("会员中心未加载");
      return;
    }
    if (window.QM_LOGIN) QM_LOGIN.openForShell();
    else toast("登录未加载");
  }

  function updateUserPointsDisplay(points, trend) {
    const show = (id, v) => {
      const el = $(id);
      if (el && typeof v === "number" && Number.isFinite(v)) el.textContent = String(v);
      return el;
    };
    show("headerPointsVal", points);
    show("tb-trend-val", trend);
    const cap = $("tb-points");
    if (cap && typeof trend === "number" && Number.isFinite(trend)) {
      cap.dataset.trend = trend > 0 ? "up" : trend < 0 ? "down" : "flat";
    }
    // Read out as one sentence rather than "积分: 0 0".
    const text = (id) => ($(id) ? $(id).textContent : "0");
    if (cap) cap.setAttribute("aria-label", `积分 ${text("headerPointsVal")}，今日变动 ${text("tb-trend-val")}`);
  }

  // Sum of the changes logged since local midnight of `now` (redemptions count negative).
  function todayChange(logs, now) {
    const midnight = new Date(now);
    midnight.setHours(0, 0, 0, 0);
    let sum = 0;
    for (const log of logs) {
      if (!log || !(Number(log.at) >= midnight.getTime())) continue;
      const d = Number(log.delta);
      if (Number.isFinite(d)) sum += d;
    }
    return sum;
  }

  async function refreshUserPoints() {
    const seq = ++pointsSeq;
    const cloud = window.QM_CLOUD;
    if (!isAccount()) {
      updateUserPointsDisplay(0, 0);
      return;
    }
    try {
      const r = await cloud.getPoints();
      if (seq !== pointsSeq) return;
      if (r && r.ok) updateUserPointsDisplay(Number(r.points) || 0);
      const l = await cloud.getPointLogs(200);
      if (seq !== pointsSeq) return;
      if (l && l.ok && Array.isArray(l.logs)) updateUserPointsDisplay(undefined, todayChange(l.logs, Date.now()));
    } catch (e) {
      console.warn("[titlebar] points not loaded:", e);
    }
  }

  // ---- setup ----

  function on(id, type, fn) {
    const el = $(id);
    if (el) el.addEventListener(type, fn);
  }

  function paintStatic() {
    for (const [id, text] of Object.entries(TITLES)) setTitle($(id), text);
    const fill = (id, html) => {
      const el = $(id);
      if (el) el.innerHTML = html;
    };
    fill("tb-refresh", icon("refresh", 18));
    fill("tb-trend-ico", icon("trend", 14));
    fill("win-min", icon("winMin", 14));
    fill("win-close", icon("close", 14));
    for (const [id, d] of Object.entries(MAC_GLYPHS)) {
      fill(id, QM_UI.html`<svg class="mac-glyph" viewBox="0 0 12 12" width="8" height="8" aria-hidden="true"><path d="${d}"
        fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/></svg>`);
    }
    paintMax(false);
    paintAppearance();
  }

  function bind() {
    if (bound) return;
    bound = true;
    document.body.classList.add(/mac/i.test(navigator.userAgent) ? "platform-mac" : "platform-win");
    paintStatic();
    markDragRegions();

    const minimize = guarded(() => winCall("minimize"));
    const close = guarded(() => winCall("close"));
    on("win-min", "click", minimize);
    on("mac-min", "click", minimize);
    on("win-max", "click", guarded(toggleMaximize));
    on("mac-max", "click", guarded(() => winCall("toggleMaximize")));
    on("win-close", "click", close);
    on("mac-close", "click", close);
    on("titlebar", "dblclick", onBarDoubleClick);
    on("tb-pin", "click", () => applyPin(!storedPin()));
    on("tb-appearance", "click", toggleAppearance);
    on("tb-refresh", "click", refresh);
    on("tb-points", "click", openPoints);
    const points = $("tb-points");
    if (points && points.tagName !== "BUTTON") {
      // a capsule drawn as a plain element still answers the keyboard like a button
      points.addEventListener("keydown", (ev) => {
        if (ev.target === points && (ev.key === "Enter" || ev.key === " ")) {
          ev.preventDefault();
          openPoints(ev);
        }
      });
    }

    window.addEventListener("resize", () => syncMaxState());
    if (available()) {
      try {
        const w = QM_HOST.window.current();
        if (typeof w.onResized === "function") Promise.resolve(w.onResized(() => syncMaxState())).catch(() => {});
      } catch (e) {
        console.warn("[titlebar] no resize notification:", e);
      }
    }
    // The appearance may also change elsewhere (the settings page); the button follows it.
    new MutationObserver(paintAppearance).observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
    syncMaxState();
    restorePin();
  }

  window.QM_TITLEBAR = {
    bind,
    available,
    syncMaxState,
    refresh,
    openPoints,
    refreshUserPoints,
    updateUserPointsDisplay,
    todayChange,
  };
})();
