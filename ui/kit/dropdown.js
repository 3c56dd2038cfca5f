(function () {
  "use strict";
  // The one anchored popover of the page: a list of rows or a custom panel placed next to the
  // button that opened it, with no overlay, so the page behind stays usable. Opening another one
  // closes the previous; a second click on the same anchor toggles it. A popover opened while a
  // module is mounted belongs to that module's scope and closes when it is left.
  //
  // Keyboard: a list opened by a key takes the focus (arrows, Home, End, Enter); Escape, a pick,
  // and Tab leaving the popover give the focus back to the anchor — or, when a redraw replaced
  // the anchor meanwhile, to the control that now stands in its place. The anchor tells assistive
  // technology that it opens a popup and whether it is open.

  const GAP = 8;
  let current = null; // { el, host, addedHost, anchorId, anchor, trail, items, onPick, scope }
  let seq = 0;
  const hooked = new WeakSet(); // scopes that close their popover when disposed

  const UI = () => window.QM_UI;

  function anchorId(anchor) {
    if (!anchor.dataset.ddId) anchor.dataset.ddId = "dd" + Math.random().toString(36).slice(2, 7).padEnd(5, "0");
    return anchor.dataset.ddId;
  }

  /** The open popover, or null. One whose element left the page (its host was redrawn) is
   * forgotten here, so it neither counts as open nor takes the next Escape. */
  function live() {
    if (current && !current.el.isConnected) closeAll();
    return current;
  }

  function isOpen() {
    return !!live();
  }

  function closeAll() {
    if (!current) return;
    const c = current;
    current = null;
    if (c.el.parentNode) c.el.parentNode.removeChild(c.el);
    if (c.addedHost) c.host.classList.remove("dd-host");
    if (c.anchor.isConnected) c.anchor.setAttribute("aria-expanded", "false");
  }

  /** Puts the focus back on the anchor (or its successor after a redraw). */
  function returnFocus(trail) {
    if (trail && UI()) UI().refocus(trail, false);
  }

  function focusLost() {
    const at = document.activeElement;
    return !at || at === document.body || !at.isConnected;
  }

  /**
   * Ends a pick made in the open popover: closes it, gives the focus back to its anchor, runs
   * `fn` (which may redraw the anchor or open a dialog that comes back to it) and keeps the focus
   * on the anchor's successor should `fn` have replaced it.
   */
  function finish(fn) {
    const trail = current ? current.trail : null;
    closeAll();
    returnFocus(trail);
    if (typeof fn === "function") fn();
    if (focusLost()) returnFocus(trail);
  }

  function ownedBy(scope) {
    if (!scope || hooked.has(scope)) return;
    hooked.add(scope);
    scope.own(() => {
      if (current && current.scope === scope) closeAll();
    });
  }

  // Shared first steps of open/openPanel; answers null when the call only toggled or has no host.
  // Inside a dialog the dialog itself hosts the popover, so its scrolling body never clips it.
  function prepare(anchor) {
    if (!anchor) return null;
    const id = anchorId(anchor);
    if (live() && current.anchorId === id) {
      closeAll();
      return null;
    }
    closeAll();
    let host = anchor.closest ? anchor.closest(".modal") || anchor.closest(".dd-wrap") : null;
    let addedHost = false;
    if (!host) host = anchor.parentNode && anchor.parentNode.nodeType === 1 ? anchor.parentNode : null;
    if (!host) return null;
    if (!host.classList.contains("dd-host") && !host.classList.contains("dd-wrap")) {
      host.classList.add("dd-host");
      addedHost = true;
    }
    return { id, host, addedHost };
  }

  function alignClass(align) {
    if (align === "left") return " align-left";
    if (align === "anchor") return " align-anchor";
    if (align === "center") return " align-center";
    return "";
  }

  // The part of the window in which the popover can be seen: the window less whatever clips the
  // host (a scrolling sidebar, a dialog's body).
  function visibleBand(host) {
    let top = 0;
    let bottom = window.innerHeight;
    for (let n = host; n && n.nodeType === 1 && n !== document.documentElement; n = n.parentElement) {
      if (getComputedStyle(n).overflowY === "visible") continue;
      const r = n.getBoundingClientRect();
      if (!r.height) continue;
      top = Math.max(top, r.top);
      bottom = Math.min(bottom, r.bottom);
    }
    return { top, bottom };
  }

  // Places the popover under the anchor, or above it when only there it fits; when it fits on
  // neither side it takes the larger one and scrolls inside. Measurements are in window pixels and
  // styles in the host's own pixels: under the text-size zoom the two differ by `scale`.
  function place(pop, anchor, host, align) {
    for (const k of ["top", "left", "right", "maxHeight", "overflowY"]) pop.style[k] = "";
    pop.classList.remove("dd-above");
    const a = anchor.getBoundingClientRect();
    const h = host.getBoundingClientRect();
    const scale = host.offsetHeight && h.height ? h.height / host.offsetHeight : 1;
    const y = (viewY) => (viewY - h.top) / scale + host.scrollTop + "px";
    pop.style.top = y(a.bottom + GAP * scale);
    if (align === "left") pop.style.left = "0px";
    else if (align === "anchor") pop.style.left = (a.left - h.left) / scale + host.scrollLeft + "px";
    else if (align === "center") {
      pop.style.left = (a.left + a.width / 2 - h.left) / scale + host.scrollLeft - pop.offsetWidth / 2 + "px";
    }
    else pop.style.right = (h.right - a.right) / scale + "px";
    let p = pop.getBoundingClientRect();
    const band = visibleBand(host);
    const below = band.bottom - 4 - (a.bottom + GAP * scale);
    const above = a.top - GAP * scale - 4 - band.top;
    if (p.height && p.height > below) {
      const up = p.height <= above || above > below;
      if (p.height > (up ? above : below)) {
        pop.style.maxHeight = Math.max(80, (up ? above : below) / scale) + "px";
        pop.style.overflowY = "auto";
        p = pop.getBoundingClientRect();
      }
      if (up) {
        pop.style.top = y(a.top - GAP * scale - p.height);
        pop.classList.add("dd-above");
      }
    }
    const arrow = pop.querySelector(".dd-arrow");
    if (arrow && p.width) {
      const x = (a.left + a.width / 2 - p.left) / scale - 5;
      arrow.style.left = Math.max(10, Math.min(p.width / scale - 20, x)) + "px";
    }
  }

  function mount(prep, anchor, pop, options, items, onPick, popup) {
    pop.dataset.ddAnchor = prep.id;
    pop.id = pop.id || "qm-popover-" + ++seq;
    prep.host.appendChild(pop);
    const scope = window.QM_SCOPE ? window.QM_SCOPE.active() : null;
    const trail = UI() ? UI().focusTrail(anchor) : null;
    current = {
      el: pop, host: prep.host, addedHost: prep.addedHost, anchorId: prep.id, anchor, trail, items, onPick, scope,
    };
    ownedBy(scope);
    if (!anchor.hasAttribute("aria-haspopup")) anchor.setAttribute("aria-haspopup", popup);
    anchor.setAttribute("aria-expanded", "true");
    anchor.setAttribute("aria-controls", pop.id);
    place(pop, anchor, prep.host, options.align);
    // A label cut off by the popover's width keeps its whole text as the tooltip.
    pop.querySelectorAll(".dd-label").forEach((label) => {
      const row = label.parentNode;
      if (label.scrollWidth > label.clientWidth && !row.title) row.title = label.textContent;
    });
  }

  const fromKeyboard = () => !!(UI() && UI().fromKeyboard());

  function rowHtml(item, i) {
    const html = UI().html;
    const cls = ["dd-item"];
    if (item.active) cls.push("active");
    if (item.disabled) cls.push("disabled");
    if (item.danger) cls.push("danger");
    // Rows that can be marked are choices: they say whether they are the chosen one.
    const choice = "active" in item;
    const mark = item.active && item.color ? html`<span class="dd-mark" aria-hidden="true">●</span>` : "";
    const note = item.note !== undefined && item.note !== null && item.note !== "" ? html`<span class="dd-note">${item.note}</span>` : "";
    return html`<div class="${cls.join(" ")}" data-dd-index="${i}" role="${choice ? "menuitemradio" : "menuitem"}"${
      choice ? html` aria-checked="${!!item.active}"` : ""} tabindex="-1"${item.color ? html` style="color:${item.color}"` : ""}${
      item.title ? html` title="${item.title}"` : ""}${item.disabled ? html` aria-disabled="true"` : ""}>${
      mark}<span class="dd-label">${item.label}</span>${note}</div>`;
  }

  function rowsOf(pop) {
    return Array.prototype.slice.call(pop.querySelectorAll(".dd-item:not(.disabled)"));
  }

  function open(anchor, items, options) {
    const o = options || {};
    const prep = prepare(anchor);
    if (!prep) return undefined;
    const list = Array.isArray(items) ? items : [];
    const pop = document.createElement("div");
    pop.className = "dropdown-menu" + alignClass(o.align) + (o.cls ? " " + o.cls : "");
    pop.setAttribute("role", "menu");
    if (o.label) pop.setAttribute("aria-label", o.label);
    if (o.width) pop.style.width = Number(o.width) + "px";
    pop.innerHTML = '<i class="dd-arrow"></i>' + list.map((it, i) => rowHtml(it || {}, i)).join("");
    mount(prep, anchor, pop, o, list, typeof o.onPick === "function" ? o.onPick : () => {}, "menu");
    if (fromKeyboard()) {
      const rows = rowsOf(pop);
      const target = rows.find((r) => r.classList.contains("active")) || rows[0];
      if (target) target.focus();
    }
    return pop;
  }

  /** options: html, cls, align, onReady(el), and for assistive technology `role` ("dialog",
   * "listbox", …) and `label` (its name). */
  function openPanel(anchor, options) {
    const o = options || {};
    const prep = prepare(anchor);
    if (!prep) return null;
    const pop = document.createElement("div");
    pop.className = "dropdown-panel" + alignClass(o.align) + (o.cls ? " " + o.cls : "");
    const role = o.role || "dialog";
    pop.setAttribute("role", role);
    if (o.label) pop.setAttribute("aria-label", o.label);
    pop.innerHTML = '<i class="dd-arrow"></i>' + (o.html || "");
    mount(prep, anchor, pop, o, null, null, role === "dialog" ? "dialog" : role);
    if (typeof o.onReady === "function") {
      o.onReady(pop);
      // onReady may have drawn the panel's content (a month grid): placed again at its real size.
      if (current && current.el === pop) place(pop, anchor, prep.host, o.align);
    }
    if (fromKeyboard() && current && current.el === pop && !pop.contains(document.activeElement)) {
      const first = tabbables(pop)[0];
      if (first) first.focus();
    }
    return pop;
  }

  // ---- document listeners (installed once, at load) --------------------------------------------

  const TABBABLE = [
    "button:not([disabled])", "[href]", 'input:not([type="hidden"]):not([disabled])', "select:not([disabled])",
    "textarea:not([disabled])", '[tabindex]:not([tabindex="-1"])',
  ].join(", ");

  function tabbables(el) {
    return Array.prototype.filter.call(el.querySelectorAll(TABBABLE), (n) => n.tabIndex >= 0 && !n.closest("[hidden]"));
  }

  function onClickCapture(e) {
    if (!live() || !current.items) return;
    const row = e.target.closest ? e.target.closest(".dd-item") : null;
    if (!row || !current.el.contains(row)) return;
    e.stopPropagation();
    if (row.classList.contains("disabled")) return;
    const item = current.items[Number(row.dataset.ddIndex)];
    const pick = current.onPick;
    finish(() => pick(item ? item.key : undefined));
  }

  // Where the click landed is read from the event's path, fixed when it was dispatched: a panel
  // that redraws itself on the click (a month grid's "next month") has detached the clicked node
  // by now, and that node must still count as inside.
  function onClickBubble(e) {
    if (!live()) return;
    const path = typeof e.composedPath === "function" ? e.composedPath() : [e.target];
    if (path.includes(current.el)) return;
    if (current.anchor && path.includes(current.anchor)) return;
    closeAll();
  }

  // Tab out of the popover closes it: the focus goes back to the anchor and, going forward, on
  // from there, so the popover never holds the focus outside the page's order.
  function onTab(e) {
    const inside = current.el.contains(document.activeElement);
    if (!inside) return;
    const stops = tabbables(current.el);
    const at = stops.indexOf(document.activeElement);
    const leaving = e.shiftKey ? at <= 0 : at < 0 || at === stops.length - 1;
    if (!leaving) return;
    const trail = current.trail;
    closeAll();
    returnFocus(trail);
    if (e.shiftKey) e.preventDefault();
  }

  function onKeyCapture(e) {
    if (!live()) return;
    if (e.key === "Escape") {
      e.stopPropagation();
      e.preventDefault();
      // The focus was inside the popover: it goes back to the button that opened it.
      const back = current.el.contains(document.activeElement) || focusLost() ? current.trail : null;
      closeAll();
      returnFocus(back);
      return;
    }
    if (e.key === "Tab") return onTab(e);
    // Arrow keys, Home, End and Enter walk the rows of an open list.
    if (!current.items || !["ArrowDown", "ArrowUp", "Home", "End", "Enter"].includes(e.key)) return;
    const rows = rowsOf(current.el);
    if (!rows.length) return;
    const at = rows.indexOf(document.activeElement);
    if (e.key === "Enter") {
      if (at < 0) return;
      e.preventDefault();
      e.stopPropagation();
      rows[at].click();
      return;
    }
    if ((e.key === "Home" || e.key === "End") && at < 0) return; // the keys stay the page's
    e.preventDefault();
    e.stopPropagation();
    let next;
    if (e.key === "Home") next = 0;
    else if (e.key === "End") next = rows.length - 1;
    else next = e.key === "ArrowDown" ? (at + 1) % rows.length : (at <= 0 ? rows.length : at) - 1;
    rows[next].focus();
  }

  // A popover hosted outside the scrolling area of its anchor (in a dialog, beside its body)
  // would stay put while the anchor scrolls away: it closes instead.
  function onScroll(e) {
    if (!live()) return;
    const t = e.target;
    if (t && t.nodeType === 1 && t.contains(current.anchor) && !t.contains(current.el)) closeAll();
  }

  document.addEventListener("click", onClickCapture, true);
  document.addEventListener("click", onClickBubble, false);
  document.addEventListener("keydown", onKeyCapture, true);
  document.addEventListener("scroll", onScroll, true);

  window.QM_DD = { open, openPanel, closeAll, isOpen, finish };
})();
