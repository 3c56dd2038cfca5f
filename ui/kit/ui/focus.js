(function () {
  "use strict";
  // The keyboard focus across redraws: where it was, and putting it back on the same control drawn
  // anew (or its successor); and whether the last input was a key.

  const doc = document;

  const FOCUSABLE = 'button, [href], input:not([type="hidden"]), select, textarea, [tabindex]:not([tabindex="-1"])';
  // data-* attributes a redraw gives again; the popover's and the title bar's own marks are not.
  const OWN_ATTR = /^data-(?!dd-|qm-|error-)/;
  // Ancestors whose data key names a record or a place: a control inside one is told apart by it.
  const KEYED = "[data-id], [data-scope], [data-key], [data-day]";

  // Whether the last thing the user did was a key press (a menu opened by a key takes the focus).
  let viaKeyboard = false;
  doc.addEventListener("keydown", () => { viaKeyboard = true; }, true);
  doc.addEventListener("pointerdown", () => { viaKeyboard = false; }, true);
  doc.addEventListener("mousedown", () => { viaKeyboard = false; }, true);

  function quoted(v) {
    return '"' + String(v).replace(/["\\]/g, "\\$&").replace(/\n/g, "\\a ") + '"';
  }

  // A selector for what a redraw draws again in this node's place: its id, else its own data-*
  // attributes, else its first class (the component's name).
  function selectorOf(node) {
    if (node.id) return `[id=${quoted(node.id)}]`;
    const attrs = Array.prototype.filter.call(node.attributes, (a) => OWN_ATTR.test(a.name));
    if (attrs.length) return node.localName + attrs.map((a) => `[${a.name}=${quoted(a.value)}]`).join("");
    return node.localName + (node.classList.length ? "." + node.classList[0].replace(/[^\w-]/g, "\\$&") : "");
  }

  function canFocus(node) {
    return !!(node && node.isConnected && typeof node.focus === "function" && !node.disabled &&
      node.matches(FOCUSABLE + ", [tabindex]") && !node.closest("[hidden], [inert]"));
  }

  /**
   * Where the focus is, remembered so that it survives a redraw: the element, a selector for its
   * successor (its own data key, inside the data key of its record or row), and its ancestors.
   */
  function focusTrail(node) {
    const at = node || doc.activeElement;
    if (!at || at === doc.body || at === doc.documentElement || !at.isConnected) return null;
    const keyed = at.matches(KEYED) || at.id ? null : at.parentElement && at.parentElement.closest(KEYED);
    const selector = (keyed ? selectorOf(keyed) + " " : "") + selectorOf(at);
    const ancestors = [];
    for (let p = at.parentElement; p && p !== doc.documentElement; p = p.parentElement) ancestors.push(p);
    return { el: at, selector, ancestors };
  }

  /**
   * Puts the focus back where the trail was taken: on the element while it is still in the page,
   * else on its successor found from the nearest ancestor still in the page, else (unless
   * `fallback` is false) on the first control of that ancestor. `fallback` may also be an element
   * or a function answering one. Answers the element focused, or null.
   */
  function refocus(trail, fallback) {
    if (!trail) return null;
    const put = (node) => {
      if (!canFocus(node)) return null;
      node.focus();
      return node;
    };
    if (put(trail.el)) return trail.el;
    const alive = trail.ancestors.filter((a) => a.isConnected);
    for (const root of alive.concat(doc)) {
      let found = null;
      try { found = root.querySelector(trail.selector); } catch (_) { found = null; }
      if (put(found)) return found;
    }
    if (fallback === false) return null;
    if (fallback) return put(typeof fallback === "function" ? fallback() : fallback);
    for (const root of alive) {
      const first = Array.prototype.find.call(root.querySelectorAll(FOCUSABLE), canFocus);
      if (first) return put(first);
    }
    return null;
  }

  function focusLost() {
    const at = doc.activeElement;
    return !at || at === doc.body || !at.isConnected;
  }

  /** Runs fn (which may redraw the focused control) and then puts the focus back on the same
   * control or its successor, should the redraw have dropped it. Answers what fn answered. */
  function keepFocus(fn, fallback) {
    const trail = focusTrail();
    const out = fn();
    if (trail && focusLost()) refocus(trail, fallback);
    return out;
  }

  Object.assign(window.QM_UI, {
    FOCUSABLE, focusTrail, refocus, focusLost, keepFocus, fromKeyboard: () => viaKeyboard,
  });
})();
