"use strict";
// Accessibility measurements in a real Chromium page: axe-core, contrast computed from the real
// styles, and whether a dialog's controls fit in the window. `install(page)` puts axe and the
// measuring functions (window.__a11y) into the page; the rest are thin wrappers for the tests.
const fs = require("node:fs");

const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// The rules every view must pass, in both appearances.
const AXE_RULES = ["color-contrast", "aria-dialog-name", "nested-interactive", "label", "button-name"];

// Runs in the page: colour arithmetic on the computed styles, and the fit check.
function measuring() {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });

  /** Any CSS colour (rgb(), color(srgb …), color-mix results) as [r, g, b, a] with a in 0..1. */
  function rgba(css) {
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = "#000";
    ctx.fillStyle = css;
    ctx.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  }

  const over = (top, under) => {
    const a = top[3];
    return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a)).concat(1);
  };

  /** The colour behind `el`: the backgrounds of it and its ancestors, laid one over the other. */
  function background(el) {
    const layers = [];
    for (let n = el; n && n.nodeType === 1; n = n.parentElement) {
      const c = rgba(getComputedStyle(n).backgroundColor);
      if (c[3] > 0) layers.push(c);
      if (c[3] === 1) break;
    }
    return layers.reverse().reduce((under, top) => over(top, under), [255, 255, 255, 1]);
  }

  function luminance([r, g, b]) {
    const lin = (c) => {
      const v = c / 255;
      return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  }

  function ratio(fg, bg) {
    const f = luminance(over(fg, bg));
    const b = luminance(bg);
    return (Math.max(f, b) + 0.05) / (Math.min(f, b) + 0.05);
  }

  const round = (x) => Math.round(x * 100) / 100;

  /** Colours at the end of running transitions (a field's focus border fades in), not halfway. */
  function settle() {
    for (const a of document.getAnimations()) {
      try {
        a.finish();
      } catch {
        // endless animations (spinners) have no end to jump to
      }
    }
  }

  /** Text colour (or a pseudo-element's, "::placeholder") against what is behind it; large text
   * (24 px, or 18.66 px bold) needs 3:1, other text 4.5:1. */
  function text(el, pseudo) {
    settle();
    const s = getComputedStyle(el, pseudo || null);
    const size = parseFloat(s.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(s.fontWeight) >= 700);
    return { ratio: round(ratio(rgba(s.color), background(el))), need: large ? 3 : 4.5 };
  }

  /** The focus indicator of the focused element against what surrounds it: its outline (drawn
   * outside it over its parent, or inside it over its own background) or, for fields that show
   * focus on their frame, the border of `frame` against both sides of it. */
  function ring(el, frame) {
    settle();
    const s = getComputedStyle(el);
    const outline = s.outlineStyle !== "none" && parseFloat(s.outlineWidth) >= 1;
    if (outline && !frame) {
      const inside = parseFloat(s.outlineOffset) < 0;
      const behind = background(inside ? el : el.parentElement);
      return { ratio: round(ratio(rgba(s.outlineColor), behind)), need: 3, visible: el.matches(":focus-visible") };
    }
    const box = frame || el;
    const b = getComputedStyle(box);
    const color = rgba(b.borderTopColor);
    const worst = Math.min(ratio(color, background(box.parentElement)), ratio(color, background(box)));
    return { ratio: round(worst), need: 3, visible: parseFloat(b.borderTopWidth) >= 1 };
  }

  const FOCUSABLE = 'button, [href], input:not([type="hidden"]), select, textarea, [tabindex]';

  /** Every control of `root` that is not disabled or hidden, scrolled into view: is it inside the
   * window, and is it what a click at its centre hits? Answers the ones that are not. */
  function fit(root) {
    const problems = [];
    const controls = [...root.querySelectorAll(FOCUSABLE)].filter((n) => !n.disabled && !n.closest("[hidden]") &&
      getComputedStyle(n).visibility !== "hidden" && n.getClientRects().length);
    for (const n of controls) {
      n.scrollIntoView({ block: "nearest", inline: "nearest" });
      const r = n.getBoundingClientRect();
      const name = (n.getAttribute("aria-label") || n.textContent || n.className).trim().slice(0, 30);
      if (r.left < 0 || r.top < 0 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) {
        problems.push(`${name}: outside the window (${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}×${Math.round(r.height)})`);
        continue;
      }
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      if (!hit || (hit !== n && !n.contains(hit))) problems.push(`${name}: covered by ${hit ? hit.className || hit.tagName : "nothing"}`);
    }
    return { count: controls.length, problems };
  }

  /** Text cut off with an ellipsis whose whole text is in no tooltip (of it or its control). */
  function cutWithoutTooltip(root) {
    const out = [];
    for (const n of root.querySelectorAll("*")) {
      const s = getComputedStyle(n);
      if (s.textOverflow !== "ellipsis" || n.scrollWidth <= n.clientWidth + 1) continue;
      const whole = n.textContent.trim();
      const tip = n.closest("[title]");
      if (!tip || !tip.getAttribute("title").includes(whole.replace(/\(\d+\)$/, ""))) out.push(whole.slice(0, 40));
    }
    return out;
  }

  window.__a11y = { text, ring, fit, cutWithoutTooltip, rgba, settle };
}

/** Puts axe-core and window.__a11y into the page (again after a reload). */
async function install(page) {
  await page.addScriptTag({ content: AXE });
  await page.evaluate(measuring);
}

/** The violations of the project's axe rules in the page: [{ rule, targets }]. */
function axe(page) {
  return page.evaluate(async (rules) => {
    window.__a11y.settle(); // a dialog still fading in would count as faint text
    const result = await window.axe.run(document, { runOnly: rules, resultTypes: ["violations"] });
    return result.violations.map((v) => ({ rule: v.id, targets: v.nodes.map((n) => n.target.join(" ")) }));
  }, AXE_RULES);
}

module.exports = { install, axe, AXE_RULES };
