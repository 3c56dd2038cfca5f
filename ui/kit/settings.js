(function () {
  "use strict";
  // Device-local preferences (never synced): font, text size, language tag, work mode and floating
  // ball options, quick-add parser switches, launch at login and the two sounds. Applies them to the
  // page, loads the server's font catalogue and plays the synthesised sounds.

  const KEY = "qimu_settings_v1";
  const BASE_FS = 14;
  const DEFAULTS = Object.freeze({
    ballSize: 56,
    fontFamily: "system",
    fontSize: 14,
    language: "zh-CN",
    workMode: "window",
    ballNumber: "smart",
    nlpTime: true,
    nlpStrip: true,
    autoStart: false,
    soundNotify: true,
    soundDone: true,
  });
  const SYS_FONTS = [
    { id: "system", name: "系统默认", css: "" },
    { id: "yahei", name: "微软雅黑", css: '"Microsoft YaHei", "PingFang SC", sans-serif' },
    { id: "pingfang", name: "苹方 (PingFang SC)", css: '"PingFang SC", "Microsoft YaHei", sans-serif' },
    { id: "source", name: "思源黑体", css: '"Source Han Sans SC", "Noto Sans SC", "Microsoft YaHei", sans-serif' },
    { id: "segoe", name: "Segoe UI", css: '"Segoe UI", system-ui, sans-serif' },
  ];
  const BASE_FONTS = {
    "zh-CN": '"SF Pro Text", "PingFang SC", "Microsoft YaHei", system-ui, -apple-system, "Segoe UI", sans-serif',
    "en-US": '"Segoe UI", system-ui, -apple-system, "PingFang SC", "Microsoft YaHei", sans-serif',
  };
  // The settings page offers 12–18 px; a stored value outside that (or not a number) would make
  // the window unusable through the zoom, so it takes effect clamped.
  const FS_MIN = 12;
  const FS_MAX = 18;

  let record = null;
  const subscribers = new Set();
  let serverFonts = null; // null: catalogue not loaded yet
  let fontsPending = null;
  let audio = null;
  let resizeBound = false;

  function load() {
    if (record) return record;
    const stored = window.QM_LOCAL.json(KEY);
    record = Object.assign({}, DEFAULTS, window.QM_VALUES.isObj(stored) ? stored : {});
    return record;
  }

  function get() {
    return Object.assign({}, load());
  }

  function getOne(key) {
    return load()[key];
  }

  function set(patch) {
    const before = load();
    const p = patch && typeof patch === "object" ? patch : {};
    record = Object.assign({}, before, p);
    window.QM_LOCAL.setJson(KEY, record, "settings");
    applyVisual();
    const changed = Object.keys(p).filter((k) => record[k] !== before[k]);
    subscribers.forEach((fn) => {
      try {
        fn(get(), changed.slice());
      } catch (e) {
        console.error("[settings] subscriber", e);
      }
    });
    syncBall();
    return get();
  }

  function subscribe(fn) {
    subscribers.add(fn);
    return () => subscribers.delete(fn);
  }

  function syncBall() {
    const ball = window.QM_BALL;
    if (!ball || typeof ball.sync !== "function") return;
    try {
      ball.sync();
    } catch (e) {
      console.error("[settings] ball", e);
    }
  }

  // ---- visual ---------------------------------------------------------------------------------

  function allFonts() {
    return SYS_FONTS.concat(serverFonts || []);
  }

  function fontStack(settings) {
    const s = settings || load();
    const font = allFonts().find((f) => f.id === s.fontFamily) || SYS_FONTS[0];
    const base = s.language === "en-US" ? BASE_FONTS["en-US"] : BASE_FONTS["zh-CN"];
    return font.css ? font.css + ", " + base : base;
  }

  function effectiveFontSize(settings) {
    const n = Number(settings.fontSize);
    if (!isFinite(n) || n <= 0) return BASE_FS;
    return Math.min(FS_MAX, Math.max(FS_MIN, n));
  }

  function zoomOf(fontSize) {
    return Math.round((fontSize / BASE_FS) * 100) / 100;
  }

  function applyVisual() {
    const s = load();
    const root = document.documentElement;
    const fs = effectiveFontSize(s);
    root.style.fontFamily = fontStack(s);
    root.style.fontSize = fs + "px";
    root.setAttribute("lang", s.language === "en-US" ? "en-US" : "zh-CN");
    const app = document.querySelector(".app");
    if (!app) return;
    const z = zoomOf(fs);
    if (Math.abs(z - 1) < 0.001) {
      app.style.zoom = "";
      app.style.width = "";
      app.style.height = "";
    } else {
      // The zoomed frame is sized in its own (unzoomed) pixels so that it still fills the window.
      app.style.zoom = String(z);
      app.style.width = window.innerWidth / z + "px";
      app.style.height = window.innerHeight / z + "px";
    }
  }

  // ---- server fonts ---------------------------------------------------------------------------

  // Catalogue text ends up inside CSS: keep a family name from closing its string or rule.
  function cssName(text) {
    return String(text).replace(/["'\\;{}<>\u0000-\u001f]/g, "").trim();
  }

  function cssUrl(text) {
    return String(text).replace(/[\u0000-\u001f]/g, "").replace(/["\\]/g, (c) => "\\" + c);
  }

  function mapFont(entry) {
    if (!entry || typeof entry !== "object") return null;
    const id = entry.id === null || entry.id === undefined ? "" : String(entry.id);
    const url = entry.url === null || entry.url === undefined ? "" : String(entry.url);
    if (!id || !url) return null;
    const family = cssName(entry.family || "qm_" + id) || "qm_" + cssName(id);
    return {
      id,
      name: entry.name ? String(entry.name) : id,
      css: `"${family}", "Microsoft YaHei", sans-serif`,
      url,
      desc: entry.desc === null || entry.desc === undefined ? "" : String(entry.desc),
    };
  }

  function registerFaces(fonts) {
    let style = document.getElementById("qm-font-faces");
    if (!style) {
      style = document.createElement("style");
      style.id = "qm-font-faces";
      document.head.appendChild(style);
    }
    const resolve = (p) => (window.QM_UI && window.QM_UI.resolveAssetUrl ? window.QM_UI.resolveAssetUrl(p) : p);
    style.textContent = fonts
      .map((f) => {
        const family = (/"([^"]*)"/.exec(f.css) || [])[1];
        const src = resolve(f.url);
        if (!family || !src) return "";
        return `@font-face { font-family: "${family}"; src: url("${cssUrl(src)}"); font-display: swap; }`;
      })
      .filter(Boolean)
      .join("\n");
  }

  function loadFonts() {
    const E = window.QM_ENDPOINTS;
    if (!E.configured()) return Promise.resolve(SYS_FONTS.slice());
    if (serverFonts) return Promise.resolve(allFonts());
    if (fontsPending) return fontsPending;
    fontsPending = E.catalog("fonts")
      .then((r) => (r && r.ok && Array.isArray(r.fonts) ? r.fonts.map(mapFont).filter(Boolean) : []))
      .then((fonts) => {
        serverFonts = fonts;
        fontsPending = null;
        try {
          registerFaces(fonts);
        } catch (e) {
          console.warn("[settings] font faces", e);
        }
        return allFonts();
      });
    return fontsPending;
  }

  function boot() {
    load();
    applyVisual();
    if (!resizeBound) {
      resizeBound = true;
      window.addEventListener("resize", () => {
        if (Math.abs(zoomOf(effectiveFontSize(load())) - 1) >= 0.001) applyVisual();
      });
    }
    loadFonts().then(applyVisual, () => {});
    syncBall();
  }

  // ---- sounds ---------------------------------------------------------------------------------

  function audioContext() {
    if (audio) return audio;
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return null;
    try {
      audio = new AC();
    } catch (e) {
      console.warn("[settings] audio", e);
      audio = null;
    }
    return audio;
  }

  function playSound(kind) {
    const ctx = audioContext();
    if (!ctx) return false;
    try {
      if (ctx.state === "suspended" && ctx.resume) ctx.resume().catch(() => {});
      const tones = kind === "done" ? [660, 990] : [784];
      tones.forEach((freq, i) => {
        const t = ctx.currentTime + 0.15 * i;
        const osc = ctx.createOscillator();
        const gain = ctx.createGain();
        osc.type = "sine";
        osc.frequency.setValueAtTime(freq, t);
        gain.gain.setValueAtTime(0.0001, t);
        gain.gain.exponentialRampToValueAtTime(0.2, t + 0.02);
        gain.gain.exponentialRampToValueAtTime(0.0001, t + 0.24);
        osc.connect(gain);
        gain.connect(ctx.destination);
        osc.start(t);
        osc.stop(t + 0.28);
      });
      return true;
    } catch (e) {
      console.warn("[settings] sound", e);
      return false;
    }
  }

  function preview(kind) {
    return playSound(kind);
  }

  function trigger(kind) {
    const on = kind === "done" ? getOne("soundDone") : getOne("soundNotify");
    return on ? playSound(kind) : false;
  }

  // ---- launch at login ------------------------------------------------------------------------

  async function applyAutoStart(on) {
    const host = window.QM_HOST;
    const group = host && host.autostart;
    if (!group || typeof group.enable !== "function" || typeof group.disable !== "function") {
      return { ok: false, reason: "no-plugin" };
    }
    try {
      await (on ? group.enable() : group.disable());
      return { ok: true };
    } catch (e) {
      return { ok: false, reason: (e && e.message) || String(e) };
    }
  }

  window.QM_SETTINGS = {
    get,
    getOne,
    set,
    subscribe,
    boot,
    applyVisual,
    allFonts,
    loadFonts,
    fontStack,
    playSound,
    preview,
    trigger,
    applyAutoStart,
    DEFAULTS,
    SYS_FONTS,
    BASE_FS,
  };
})();
