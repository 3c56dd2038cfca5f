(function () {
  "use strict";
  // The floating ball's controller in the main window: creates, resizes, shows and closes the
  // ball window (label `ball`), minimizes and brings back the main window, and publishes what the
  // ball shows — the record `qimu_ball_state` (so a starting ball can paint at once) and the event
  // `qm:ball`. The ball's page lives in ball-page.js; the two share no script context.

  const STATE_KEY = "qimu_ball_state";
  const LABEL = "ball";
  const DEFAULT_BRAND = "#5900FE";
  const SIZE = { min: 40, max: 80, fallback: 56 };
  const FALLBACK_SCREEN = { width: 1280, height: 800 };
  const REPUSH_MS = 300; // the new page may have painted before the first state was stored

  let ballWin = null; // the ball window created or found here
  let extra = null; // extra display state ({ timer }) of the stopwatch, or null
  let initialised = false;
  let syncing = false;
  let syncAgain = false;
  let queue = Promise.resolve(); // window operations run one after another

  const host = () => window.QM_HOST || null;

  function hasWindows() {
    const h = host();
    return !!(h && h.window && typeof h.window.get === "function" && h.webview && typeof h.webview.create === "function");
  }

  /** Runs `fn` after every window operation asked for before it; answers its result. */
  function queued(fn) {
    const run = queue.then(fn);
    queue = run.catch(() => {});
    return run;
  }

  async function quietly(what, fn) {
    try {
      return await fn();
    } catch (e) {
      console.warn(`[ball] ${what}`, e);
      return undefined;
    }
  }

  /** The settings the ball follows, made safe: a stored size outside 40–80 px takes the default. */
  function settings() {
    const s = window.QM_SETTINGS ? window.QM_SETTINGS.get() : {};
    const n = Number(s.ballSize);
    const size = Number.isFinite(n) && n >= SIZE.min && n <= SIZE.max ? Math.round(n) : SIZE.fallback;
    return {
      size,
      mode: s.workMode === "float" ? "float" : "window",
      source: s.ballNumber === "current" ? "current" : "smart",
    };
  }

  /** Unfinished tasks, or the task list's current scope count when asked and published. */
  function countFor(source) {
    const scope = window.QM_TODO_SCOPE;
    if (source === "current" && scope && typeof scope.count === "number" && Number.isFinite(scope.count)) {
      return scope.count;
    }
    const todos = window.QM_STORE ? window.QM_STORE.field("todos") : [];
    if (!Array.isArray(todos)) return 0;
    return todos.filter((t) => t && typeof t === "object" && t.id && t.done !== true).length;
  }

  function brand() {
    try {
      const v = window.getComputedStyle(document.documentElement).getPropertyValue("--brand").trim();
      return v || DEFAULT_BRAND;
    } catch (_) {
      return DEFAULT_BRAND;
    }
  }

  /** Builds the ball's state, stores it and sends it to the ball (which may not exist yet). */
  function pushState() {
    const s = settings();
    const state = { count: countFor(s.source), source: s.source, size: s.size, mode: s.mode, brand: brand(), at: Date.now() };
    if (extra && extra.timer) state.timer = extra.timer;
    // Storage full or blocked: the event below still reaches a ball that is open.
    window.QM_LOCAL.setJson(STATE_KEY, state, "ball");
    const h = host();
    if (h && h.event) {
      // Only the ball listens: sent to it alone, the main page is not woken every second.
      const send = typeof h.event.emitTo === "function" ? () => h.event.emitTo(LABEL, "qm:ball", state)
        : typeof h.event.emit === "function" ? () => h.event.emit("qm:ball", state) : null;
      try {
        if (send) send().catch(() => {});
      } catch (_) {
        // no ball to tell
      }
    }
    return state;
  }

  function setExtra(value) {
    extra = value && typeof value === "object" ? value : null;
    pushState();
  }

  /** Where a new ball goes: the lower right of the available screen area. */
  function position(size) {
    const scr = window.screen || {};
    const w = Number(scr.availWidth) > 0 ? Number(scr.availWidth) : FALLBACK_SCREEN.width;
    const h = Number(scr.availHeight) > 0 ? Number(scr.availHeight) : FALLBACK_SCREEN.height;
    return { x: Math.max(0, w - size - 48), y: Math.max(0, h - size - 160) };
  }

  async function lookUp(label) {
    const h = host();
    return quietly(`look up ${label}`, () => h.window.get(label));
  }

  // Why the last open() could not make the ball, in the host's words (a Wayland desktop, say).
  let failure = "";
  function failureReason() {
    return failure;
  }

  /** Creates the ball, or resizes and shows the one there is; answers whether a ball exists now. */
  function open() {
    return queued(async () => {
      if (!hasWindows()) return false;
      const { size } = settings();
      const found = await lookUp(LABEL);
      if (found) {
        ballWin = found;
        await quietly("resize", () => found.setSize(size, size));
        await quietly("show", () => found.show());
        pushState();
        return true;
      }
      pushState(); // so the new page can paint the current state as it starts
      const { x, y } = position(size);
      try {
        ballWin = await host().webview.create(LABEL, {
          url: "ball.html", title: "栖木悬浮球", width: size, height: size, x, y,
          decorations: false, transparent: true, alwaysOnTop: true, skipTaskbar: true,
          resizable: false, maximizable: false, minimizable: false, shadow: false, focus: false,
        });
      } catch (e) {
        ballWin = null;
        failure = typeof e === "string" ? e : "";
        console.warn("[ball] create", e);
        return false;
      }
      window.setTimeout(pushState, REPUSH_MS);
      return true;
    });
  }

  /** Closes the ball; the host hides it, and the next open() shows the same window again. */
  function close() {
    return queued(async () => {
      if (!hasWindows()) return;
      const win = ballWin || (await lookUp(LABEL));
      ballWin = null;
      if (win) await quietly("close", () => win.close());
    });
  }

  async function showMain() {
    if (!hasWindows()) return;
    const main = await lookUp("main");
    if (!main) return;
    await quietly("show main", () => main.show());
    await quietly("unminimize main", () => main.unminimize());
    await quietly("focus main", () => main.setFocus());
  }

  // The ball stays while the stopwatch is mirrored on it, whatever the work mode: the user put it
  // there from the pomodoro view and takes it away there.
  const stopwatchShown = () => !!(extra && extra.timer && extra.timer.on);

  /** Follows the settings: the ball in floating mode (or while it shows the stopwatch), else none.
   * A call while one runs is not lost: one more round follows, with the newest settings. */
  async function sync() {
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    try {
      do {
        syncAgain = false;
        if (settings().mode === "float" || stopwatchShown()) await open();
        else await close();
      } while (syncAgain);
    } finally {
      syncing = false;
    }
  }

  async function enterFloat() {
    if (!(await open())) return false;
    const main = await lookUp("main");
    if (main) await quietly("minimize main", () => main.minimize());
    return true;
  }

  async function enterWindow() {
    if (!stopwatchShown()) await close();
    await showMain();
    return true;
  }

  function init() {
    if (initialised) return;
    initialised = true;
    const h = host();
    if (!h || !h.event || typeof h.event.listen !== "function") return;
    h.event.listen("qm:ball-open-main", () => showMain()).catch((e) => console.warn("[ball] listen", e));
  }

  window.QM_BALL = {
    init, sync, open, close, enterFloat, enterWindow, showMain, pushState, setExtra, countFor, failureReason,
  };
})();
