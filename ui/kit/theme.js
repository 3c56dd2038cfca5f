(function () {
  "use strict";
  // Light or dark appearance and the accent colour, kept per device. The style sheet derives every
  // other colour from the root attribute data-theme and the four accent properties written here.

  const MODE_KEY = "qimu_theme_mode";
  const ACCENT_KEY = "qimu_accent";
  const DEFAULT_MODE = "light";
  const DEFAULT_ACCENT = "violet";

  const ACCENT_LIST = [
    { key: "violet", name: "紫", color: "#5900FE" },
    { key: "coral", name: "珊瑚", color: "#FF6464" },
    { key: "mint", name: "薄荷", color: "#41CCAE" },
    { key: "amber", name: "琥珀", color: "#FBAE43" },
    { key: "gold", name: "金", color: "#C0A116" },
    { key: "rose", name: "玫红", color: "#F33BA0" },
    { key: "indigo", name: "靛蓝", color: "#544BC7" },
    { key: "pink", name: "粉", color: "#E389B4" },
    { key: "sky", name: "天蓝", color: "#5BC0FF" },
    { key: "jade", name: "青玉", color: "#2FA681" },
  ];
  const ACCENTS = {};
  const ACCENT_NAMES = {};
  ACCENT_LIST.forEach((a) => {
    ACCENTS[a.key] = a.color;
    ACCENT_NAMES[a.key] = a.name;
  });

  function known(key) {
    return typeof key === "string" && Object.prototype.hasOwnProperty.call(ACCENTS, key);
  }

  function readKey(key) {
    try { return window.localStorage.getItem(key); } catch (_) { return null; }
  }

  function writeKey(key, value) {
    try { window.localStorage.setItem(key, value); } catch (e) { console.warn("[theme] store", e); }
  }

  let mode = DEFAULT_MODE;
  let accent = DEFAULT_ACCENT;
  const storedMode = readKey(MODE_KEY);
  if (storedMode === "light" || storedMode === "dark") mode = storedMode;
  const storedAccent = readKey(ACCENT_KEY);
  if (known(storedAccent)) accent = storedAccent;

  // The four accent properties of a "#RRGGBB" colour.
  function accentVars(hex) {
    const n = parseInt(hex.slice(1), 16);
    const r = (n >> 16) & 255;
    const g = (n >> 8) & 255;
    const b = n & 255;
    const dark = (c) => Math.round(c * 0.85);
    const luminance = (0.299 * r + 0.587 * g + 0.114 * b) / 255;
    return {
      "--brand": hex,
      "--brand-dark": `rgb(${dark(r)}, ${dark(g)}, ${dark(b)})`,
      "--brand-soft": `rgba(${r}, ${g}, ${b}, 0.16)`,
      "--brand-on": luminance > 0.62 ? "#10131A" : "#FFFFFF",
    };
  }

  function apply() {
    const root = document.documentElement;
    root.setAttribute("data-theme", mode);
    const vars = accentVars(ACCENTS[accent]);
    Object.keys(vars).forEach((k) => root.style.setProperty(k, vars[k]));
  }

  function setMode(next) {
    mode = next === "dark" ? "dark" : "light";
    writeKey(MODE_KEY, mode);
    apply();
  }

  function toggleMode() {
    setMode(mode === "dark" ? "light" : "dark");
  }

  function setAccent(key) {
    if (!known(key)) return;
    accent = key;
    writeKey(ACCENT_KEY, accent);
    apply();
  }

  window.QM_THEME = {
    apply,
    mode: () => mode,
    accent: () => accent,
    setMode,
    toggleMode,
    setAccent,
    accentVars,
    ACCENT_LIST,
    ACCENTS,
    ACCENT_NAMES,
    DEFAULT_ACCENT,
    DEFAULT_MODE,
  };
})();
