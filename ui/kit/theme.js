(function () {
  "use strict";
  // Light or dark appearance and the accent colour, kept per device. The style sheet derives every
  // other colour from the root attribute data-theme and the four accent properties written here,
  // plus the accent as readable text (--accent-text) for the appearance in use.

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

  const LOCAL = window.QM_LOCAL;

  let mode = DEFAULT_MODE;
  let accent = DEFAULT_ACCENT;
  const storedMode = LOCAL.text(MODE_KEY);
  if (storedMode === "light" || storedMode === "dark") mode = storedMode;
  const storedAccent = LOCAL.text(ACCENT_KEY);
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

  // ---- readable accent ----

  // The card, field and window colours of each appearance (style.css), on which accent-coloured
  // text, focus rings and chosen rows are drawn.
  const SURFACES = { light: ["#FFFFFF", "#F7F7F7", "#F2F4F7"], dark: ["#1B1E29", "#222633", "#13151C"] };
  const READABLE = 4.5;

  const rgbOf = (hex) => {
    const n = parseInt(hex.slice(1), 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  };
  const mix = (a, b, t) => a.map((c, i) => Math.round(c + (b[i] - c) * t));

  function luminance(rgb) {
    const lin = (c) => {
      const v = c / 255;
      return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(rgb[0]) + 0.7152 * lin(rgb[1]) + 0.0722 * lin(rgb[2]);
  }

  function contrast(a, b) {
    const la = luminance(a);
    const lb = luminance(b);
    return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
  }

  /** The accent as text on the given appearance's surfaces (and on its own 18 % tint there):
   * moved towards black (light) or white (dark) just as far as 4.5:1 asks. "#RRGGBB". */
  function readableAccent(hex, appearance) {
    const brand = rgbOf(hex);
    const surfaces = SURFACES[appearance === "dark" ? "dark" : "light"].map(rgbOf);
    surfaces.push(mix(surfaces[0], brand, 0.18));
    const toward = appearance === "dark" ? [255, 255, 255] : [0, 0, 0];
    let out = brand;
    for (let t = 0; t <= 1 && surfaces.some((s) => contrast(out, s) < READABLE); t += 0.05) out = mix(brand, toward, t);
    return "#" + out.map((c) => c.toString(16).padStart(2, "0")).join("").toUpperCase();
  }

  function apply() {
    const root = document.documentElement;
    root.setAttribute("data-theme", mode);
    const vars = accentVars(ACCENTS[accent]);
    Object.keys(vars).forEach((k) => root.style.setProperty(k, vars[k]));
    root.style.setProperty("--accent-text", readableAccent(ACCENTS[accent], mode));
  }

  function setMode(next) {
    mode = next === "dark" ? "dark" : "light";
    LOCAL.setText(MODE_KEY, mode, "theme");
    apply();
  }

  function toggleMode() {
    setMode(mode === "dark" ? "light" : "dark");
  }

  function setAccent(key) {
    if (!known(key)) return;
    accent = key;
    LOCAL.setText(ACCENT_KEY, accent, "theme");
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
    readableAccent,
    contrast: (a, b) => contrast(rgbOf(a), rgbOf(b)),
    ACCENT_LIST,
    ACCENTS,
    ACCENT_NAMES,
    DEFAULT_ACCENT,
    DEFAULT_MODE,
  };
})();
