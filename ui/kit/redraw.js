(function () {
  "use strict";
  // Redrawing a view with innerHTML replaces the element that had the keyboard focus. Controls that
  // should keep it carry a `data-focus` key; after the redraw the control with the same key gets
  // the focus back, so a keyboard user stays where they were.

  function keyOf(root) {
    const active = document.activeElement;
    if (!active || !root.contains(active)) return null;
    const holder = active.closest("[data-focus]");
    return holder && root.contains(holder) ? holder.dataset.focus : null;
  }

  /** The element under root with this focus key, or null. */
  function find(root, key) {
    for (const el of root.querySelectorAll("[data-focus]")) if (el.dataset.focus === key) return el;
    return null;
  }

  /** Runs draw() and gives the focus back to the redrawn control (unless it is now disabled). */
  function keepingFocus(root, draw) {
    const key = keyOf(root);
    draw();
    if (key === null) return;
    const el = find(root, key);
    if (el && !el.disabled && typeof el.focus === "function") el.focus();
  }

  window.QM_REDRAW = { keepingFocus, find };
})();
