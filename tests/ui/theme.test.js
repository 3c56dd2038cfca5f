"use strict";
// Appearance and accent: the accent arithmetic, stored values (good, stale and corrupt), switching.
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

function themePage(storage) {
  const page = createPage({ storage, scripts: ["kit/theme.js"] });
  return { page, T: page.window.QM_THEME, root: page.document.documentElement };
}

test("ten accents in swatch order with the four derived properties", () => {
  const { page, T, root } = themePage();
  assert.deepEqual(T.ACCENT_LIST.map((a) => a.key),
    ["violet", "coral", "mint", "amber", "gold", "rose", "indigo", "pink", "sky", "jade"]);
  assert.equal(T.ACCENT_NAMES.jade, "青玉");
  assert.equal(T.ACCENTS.sky, "#5BC0FF");
  const cases = [
    ["violet", "#5900FE", "rgb(76, 0, 216)", "rgba(89, 0, 254, 0.16)", "#FFFFFF"],
    ["amber", "#FBAE43", "rgb(213, 148, 57)", "rgba(251, 174, 67, 0.16)", "#10131A"],
    ["sky", "#5BC0FF", "rgb(77, 163, 217)", "rgba(91, 192, 255, 0.16)", "#10131A"],
    ["mint", "#41CCAE", "rgb(55, 173, 148)", "rgba(65, 204, 174, 0.16)", "#10131A"], // luminance 0.623
    ["indigo", "#544BC7", "rgb(71, 64, 169)", "rgba(84, 75, 199, 0.16)", "#FFFFFF"],
    ["pink", "#E389B4", "rgb(193, 116, 153)", "rgba(227, 137, 180, 0.16)", "#10131A"],
  ];
  for (const [key, brand, dark, soft, on] of cases) {
    T.setAccent(key);
    const css = (p) => root.style.getPropertyValue(p);
    assert.deepEqual([css("--brand"), css("--brand-dark"), css("--brand-soft"), css("--brand-on")], [brand, dark, soft, on], key);
    assert.equal(page.window.localStorage.getItem("qimu_accent"), key);
  }
  T.setAccent("chartreuse");
  assert.equal(T.accent(), "pink", "unknown keys are ignored");
  assert.equal(page.window.localStorage.getItem("qimu_accent"), "pink");
  page.close();
});

test("stored appearance: valid values are used, stale or corrupt ones fall back", () => {
  const cases = [
    [{}, "light", "violet"],
    [{ qimu_theme_mode: "dark", qimu_accent: "jade" }, "dark", "jade"],
    [{ qimu_theme_mode: "DARK", qimu_accent: "lavender" }, "light", "violet"],
    [{ qimu_theme_mode: '{"x":1}', qimu_accent: "__proto__" }, "light", "violet"],
    [{ qimu_accent: "toString" }, "light", "violet"],
  ];
  for (const [storage, mode, accent] of cases) {
    const { page, T, root } = themePage(storage);
    assert.equal(root.getAttribute("data-theme"), "light", "the page starts light until the frame applies");
    T.apply();
    assert.equal(T.mode(), mode, JSON.stringify(storage));
    assert.equal(T.accent(), accent, JSON.stringify(storage));
    assert.equal(root.getAttribute("data-theme"), mode);
    assert.equal(root.style.getPropertyValue("--brand"), T.ACCENTS[accent]);
    page.close();
  }
});

test("setMode and toggleMode store and apply; anything but dark is light", () => {
  const { page, T, root } = themePage();
  T.setMode("dark");
  assert.equal(root.getAttribute("data-theme"), "dark");
  assert.equal(page.window.localStorage.getItem("qimu_theme_mode"), "dark");
  T.toggleMode();
  assert.equal(T.mode(), "light");
  T.setMode("dark");
  T.setMode("sepia");
  assert.equal(T.mode(), "light");
  assert.equal(page.window.localStorage.getItem("qimu_theme_mode"), "light");
  const again = themePage(page.storageSnapshot());
  T.toggleMode();
  const restarted = themePage(page.storageSnapshot());
  assert.equal(restarted.T.mode(), "dark", "the choice survives a restart");
  assert.equal(again.T.mode(), "light");
  page.close();
  again.page.close();
  restarted.page.close();
});

test("storage failures leave the defaults and do not break switching", () => {
  const page = createPage({
    setup: (w) => {
      Object.defineProperty(w, "localStorage", {
        configurable: true,
        get() { throw new Error("storage disabled"); },
      });
    },
    scripts: ["kit/theme.js"],
  });
  const T = page.window.QM_THEME;
  assert.equal(T.mode(), "light");
  assert.doesNotThrow(() => T.setMode("dark"));
  assert.equal(page.document.documentElement.getAttribute("data-theme"), "dark");
  page.close();
});

test("accent text: every accent reaches 4.5:1 on the cards, fields and window of both appearances", () => {
  const { page, T, root } = themePage();
  const surfaces = { light: ["#FFFFFF", "#F7F7F7", "#F2F4F7"], dark: ["#1B1E29", "#222633", "#13151C"] };
  for (const mode of ["light", "dark"]) {
    for (const a of T.ACCENT_LIST) {
      const text = T.readableAccent(a.color, mode);
      const worst = Math.min(...surfaces[mode].map((s) => T.contrast(text, s)));
      assert.ok(worst >= 4.5, `${a.key} ${mode}: ${text} ${worst.toFixed(2)}`);
    }
  }
  assert.equal(T.readableAccent("#5900FE", "light"), "#5900FE", "an accent that reads already is left as it is");
  T.setMode("dark");
  assert.equal(root.style.getPropertyValue("--accent-text"), T.readableAccent("#5900FE", "dark"));
  T.setAccent("amber");
  T.setMode("light");
  assert.equal(root.style.getPropertyValue("--accent-text"), T.readableAccent("#FBAE43", "light"));
  page.close();
});
