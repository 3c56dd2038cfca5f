(function () {
  "use strict";
  // The UI side of the six shortcuts. Three global hotkeys arrive from the host as `qm:hotkey`
  // (Alt+H never does: the host toggles the window itself); Ctrl+Tab and the "shake" gesture
  // (Alt, Alt, then U with Alt held) work while the main window has the focus. Also the rows of
  // the user center's shortcuts page, marking hotkeys that did not register, their reset, and the
  // work-mode switch that Ctrl+M and the user center share.

  const ROWS = Object.freeze([
    { id: "quick-task", name: "悬浮添加任务", key: "Alt+N", badge: "Alt + N" },
    { id: "quick-note", name: "悬浮笔记", key: "Alt+B", badge: "Alt + B" },
    { id: "open-window", name: "打开窗口", key: "Alt+H", badge: "Alt + H" },
    { id: "toggle-mode", name: "切换工作模式", key: "Ctrl+M", badge: "Ctrl + M" },
    { id: "switch-view", name: "切换清单/日历", key: "", badge: "Ctrl + Tab" },
    { id: "shake", name: "抖一抖", key: "", badge: "Alt Alt U" },
  ]);
  const SHAKE_MS = 420;
  const ALT_ALT_U_MS = 900;
  const OFFSETS = [10, -9, 8, -7, 6, -5, 4, -3, 2, -1];
  const FLOAT_UNAVAILABLE = "悬浮球需要桌面端的窗口能力，当前环境不支持，已留在窗口模式";
  const NO_HOTKEYS = "当前环境没有桌面端的全局热键能力，无法注册或重置全局快捷键";

  let lastAlt = 0;
  let initialised = false;

  const toast = (msg) => window.QM_UI.toast(msg);
  const host = () => window.QM_HOST || null;

  function list() {
    return ROWS.map((r) => ({ id: r.id, name: r.name, key: r.key, badge: r.badge }));
  }

  /** A host command; without the bridge it fails at once. */
  function invoke(command) {
    const h = host();
    if (!h || typeof h.invoke !== "function") return Promise.reject(new Error("no host bridge"));
    try {
      return Promise.resolve(h.invoke(command, {}));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function currentWindow() {
    const h = host();
    if (!h || !h.window || typeof h.window.current !== "function") return null;
    try {
      return h.window.current() || null;
    } catch (_) {
      return null;
    }
  }

  async function showMain() {
    const win = currentWindow();
    if (!win) {
      window.focus();
      return;
    }
    for (const op of ["show", "unminimize", "setFocus"]) {
      try {
        if (typeof win[op] === "function") await win[op]();
      } catch (e) {
        console.warn(`[shortcuts] ${op}`, e);
      }
    }
  }

  function go(id) {
    if (window.QM_SHELL && typeof window.QM_SHELL.go === "function") window.QM_SHELL.go(id);
  }

  // ---- work mode ------------------------------------------------------------------------------

  /** Stores the work mode and puts the windows in it. Floating needs the ball: when it cannot be
   * made, the mode goes back to "window". → { ok, mode, message } (message: why not, for a toast) */
  async function setWorkMode(next) {
    const mode = next === "float" ? "float" : "window";
    const settings = window.QM_SETTINGS;
    const ball = window.QM_BALL;
    settings.set({ workMode: mode });
    if (mode === "window") {
      try {
        if (ball && typeof ball.enterWindow === "function") await ball.enterWindow();
      } catch (e) {
        console.warn("[shortcuts] window mode", e);
      }
      return { ok: true, mode };
    }
    let entered = false;
    try {
      entered = !!(ball && typeof ball.enterFloat === "function" && (await ball.enterFloat()));
    } catch (e) {
      console.warn("[shortcuts] floating mode", e);
    }
    if (entered) return { ok: true, mode };
    settings.set({ workMode: "window" });
    const why = ball && typeof ball.failureReason === "function" ? ball.failureReason() : "";
    return { ok: false, mode: "window", message: why ? `悬浮球打不开：${why}，已留在窗口模式` : FLOAT_UNAVAILABLE };
  }

  async function toggleMode() {
    const next = window.QM_SETTINGS.getOne("workMode") === "float" ? "window" : "float";
    const r = await setWorkMode(next);
    if (!r.ok) toast(r.message);
    else toast(next === "float" ? "已切到悬浮模式（主窗口已最小化，悬浮球在桌面右下角）" : "已切回窗口模式");
    const uc = window.QM_MODULES && window.QM_MODULES.usercenter;
    if (uc && typeof uc.refresh === "function") uc.refresh();
  }

  // ---- hotkey actions -------------------------------------------------------------------------

  async function quickTask() {
    await showMain();
    go("todo");
    setTimeout(() => {
      const input = document.getElementById("q-add");
      if (input) {
        input.focus();
        input.select();
      }
      toast("输入一句就行，时间词会自动认出来（如「明天下午3点开会」）");
    }, 0);
  }

  async function quickNote() {
    await showMain();
    const memo = window.QM_MODULES && window.QM_MODULES.memo;
    if (!memo) {
      toast("笔记未加载");
      return;
    }
    go("memo");
    if (typeof memo.newMemo !== "function") return;
    await memo.newMemo();
    toast("已新建一条笔记");
  }

  const ACTIONS = { "quick-task": quickTask, "quick-note": quickNote, "toggle-mode": toggleMode };

  /** Performs a hotkey action id; other ids do nothing. */
  function run(action) {
    const fn = typeof action === "string" && Object.prototype.hasOwnProperty.call(ACTIONS, action) ? ACTIONS[action] : null;
    if (!fn) return Promise.resolve();
    return fn().catch((e) => console.error(`[shortcuts] ${action}`, e));
  }

  // ---- in-window shortcuts --------------------------------------------------------------------

  function cssShake() {
    const app = document.querySelector(".app");
    if (app) {
      app.classList.remove("shake");
      void app.offsetWidth; // a layout in between restarts the animation
      app.classList.add("shake");
      setTimeout(() => app.classList.remove("shake"), SHAKE_MS);
    }
    toast("抖一抖");
  }

  async function shake() {
    const win = currentWindow();
    if (win && typeof win.outerPosition === "function" && typeof win.setPosition === "function") {
      let start = null;
      try {
        start = await win.outerPosition();
        for (let i = 0; i < OFFSETS.length; i++) {
          await win.setPosition(start.x + OFFSETS[i], start.y + (i % 2 === 0 ? 2 : -2));
        }
        await win.setPosition(start.x, start.y);
        toast("抖一抖");
        return;
      } catch (e) {
        console.warn("[shortcuts] shake", e);
        if (start) win.setPosition(start.x, start.y).catch(() => {});
      }
    }
    cssShake();
  }

  function onKeyDown(e) {
    if (e.ctrlKey && e.key === "Tab") {
      e.preventDefault();
      const now = window.QM_SHELL && window.QM_SHELL.getCurrent();
      go(now === "calendar" ? "todo" : "calendar");
      return;
    }
    if (e.key === "Alt") {
      if (!e.ctrlKey && !e.shiftKey) lastAlt = Date.now();
      return;
    }
    if (e.altKey && (e.key === "u" || e.key === "U")) {
      if (!lastAlt || Date.now() - lastAlt >= ALT_ALT_U_MS) return;
      e.preventDefault();
      lastAlt = 0;
      shake();
    }
  }

  // ---- the shortcuts page ---------------------------------------------------------------------

  async function annotate() {
    let status;
    try {
      status = await invoke("shortcut_status");
    } catch (_) {
      return;
    }
    if (!Array.isArray(status)) return;
    const failed = new Map();
    for (const s of status) {
      if (s && typeof s === "object" && s.ok === false && typeof s.key === "string") {
        failed.set(s.key, (typeof s.reason === "string" && s.reason) || "注册失败");
      }
    }
    for (const badge of document.querySelectorAll(".shortcut-badge[data-hotkey]")) {
      const key = badge.getAttribute("data-hotkey");
      if (!key) continue;
      if (failed.has(key)) {
        badge.classList.add("warn");
        badge.title = "这条没注册上：" + failed.get(key);
      } else {
        badge.classList.remove("warn");
        badge.removeAttribute("title");
      }
    }
  }

  async function reset() {
    let result;
    try {
      result = await invoke("reset_shortcuts");
    } catch (e) {
      console.warn("[shortcuts] reset", e);
      toast(NO_HOTKEYS);
      return;
    }
    const rows = Array.isArray(result) ? result : [];
    const ok = rows.filter((r) => r && r.ok === true).length;
    // One reason for every row (a desktop that allows no hotkeys) is said as it is.
    const reasons = new Set(rows.map((r) => (r && typeof r.reason === "string" ? r.reason : "")));
    const reason = ok === 0 && reasons.size === 1 ? [...reasons][0] : "";
    if (ok === rows.length) toast(`已恢复默认键位，${ok} 条全局热键全部注册成功`);
    else if (reason) toast(`全局热键都没注册上：${reason}`);
    else toast(`已恢复默认键位：${ok}/${rows.length} 条注册成功，其余的键位被别的程序占用了`);
    await annotate();
  }

  function init() {
    if (initialised) return;
    initialised = true;
    const h = host();
    if (h && h.event && typeof h.event.listen === "function") {
      Promise.resolve(h.event.listen("qm:hotkey", (e) => run(e && e.payload)))
        .catch((e) => console.warn("[shortcuts] listen", e));
    }
    document.addEventListener("keydown", onKeyDown);
  }

  window.QM_SHORTCUTS = { init, list, run, annotate, reset, setWorkMode, FLOAT_UNAVAILABLE };
})();
