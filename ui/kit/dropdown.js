(function () {
  "use strict";
  // The one anchored popover of the page: a list of rows or a custom panel placed next to the
  // button that opened it, with no overlay, so the page behind stays usable. Opening another one
  // closes the previous; a second click on the same anchor toggles it. A popover opened while a
  // module is mounted belongs to that module's scope and closes when the module is left.

  const GAP = 8;
  let current = null; // { el, host, addedHost, anchorId, anchor, items, onPick, scope }
  const hooked = new WeakSet(); // scopes that close their popover when disposed

  function esc(s) {
    return window.QM_UI ? window.QM_UI.esc(s) : String(s === null || s === undefined ? "" : s);
  }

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
  }

  function ownedBy(scope) {
    if (!scope || hooked.has(scope)) return;
    hooked.add(scope);
    scope.own(() => {
      if (current && current.scope === scope) closeAll();
    });
  }

  // Shared first steps of open/openPanel; answers null when the call only toggled or has no host.
  function prepare(anchor) {
    if (!anchor) return null;
    const id = anchorId(anchor);
    if (live() && current.anchorId === id) {
      closeAll();
      return null;
    }
    closeAll();
    let host = anchor.closest ? anchor.closest(".dd-wrap") : null;
    let addedHost = false;
    if (!host) {
      host = anchor.parentNode && anchor.parentNode.nodeType === 1 ? anchor.parentNode : null;
      if (!host) return null;
      if (!host.classList.contains("dd-host")) {
        host.classList.add("dd-host");
        addedHost = true;
      }
    }
    return { id, host, addedHost };
  }

  function alignClass(align) {
    if (align === "left") return " align-left";
    if (align === "anchor") return " align-anchor";
    if (align === "center") return " align-center";
    return "";
  }

  // Places the popover under the anchor, or above it when only there it fits; when it fits on
  // neither side it takes the larger one and scrolls inside. Measurements are in window pixels and
  // styles in the host's own pixels: under the text-size zoom the two differ by `scale`.
  function place(pop, anchor, host, align) {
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
    const below = window.innerHeight - 4 - (a.bottom + GAP * scale);
    const above = a.top - GAP * scale - 4;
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

  function mount(prep, anchor, pop, options, items, onPick) {
    pop.dataset.ddAnchor = prep.id;
    prep.host.appendChild(pop);
    const scope = window.QM_SCOPE ? window.QM_SCOPE.active() : null;
    current = { el: pop, host: prep.host, addedHost: prep.addedHost, anchorId: prep.id, anchor, items, onPick, scope };
    ownedBy(scope);
    place(pop, anchor, prep.host, options.align);
  }

  function rowHtml(item, i) {
    const cls = ["dd-item"];
    if (item.active) cls.push("active");
    if (item.disabled) cls.push("disabled");
    if (item.danger) cls.push("danger");
    const style = item.color ? ` style="color:${esc(item.color)}"` : "";
    const title = item.title ? ` title="${esc(item.title)}"` : "";
    const aria = item.disabled ? ' aria-disabled="true"' : "";
    const mark = item.active && item.color ? '<span class="dd-mark">●</span>' : "";
    const note = item.note !== undefined && item.note !== null && item.note !== ""
      ? `<span class="dd-note">${esc(item.note)}</span>` : "";
    return `<div class="${cls.join(" ")}" data-dd-index="${i}" role="menuitem" tabindex="-1"${style}${title}${aria}>` +
      `${mark}<span class="dd-label">${esc(item.label)}</span>${note}</div>`;
  }

  function open(anchor, items, options) {
    const o = options || {};
    const prep = prepare(anchor);
    if (!prep) return undefined;
    const list = Array.isArray(items) ? items : [];
    const pop = document.createElement("div");
    pop.className = "dropdown-menu" + alignClass(o.align) + (o.cls ? " " + o.cls : "");
    pop.setAttribute("role", "menu");
    if (o.width) pop.style.width = Number(o.width) + "px";
    pop.innerHTML = '<i class="dd-arrow"></i>' + list.map((it, i) => rowHtml(it || {}, i)).join("");
    mount(prep, anchor, pop, o, list, typeof o.onPick === "function" ? o.onPick : () => {});
    return pop;
  }

  function openPanel(anchor, options) {
    const o = options || {};
    const prep = prepare(anchor);
    if (!prep) return null;
    const pop = document.createElement("div");
    pop.className = "dropdown-panel" + alignClass(o.align) + (o.cls ? " " + o.cls : "");
    pop.innerHTML = '<i class="dd-arrow"></i>' + (o.html || "");
    mount(prep, anchor, pop, o, null, null);
    if (typeof o.onReady === "function") o.onReady(pop);
    return pop;
  }

  // ---- document listeners (installed once, at load) --------------------------------------------

  function onClickCapture(e) {
    if (!live() || !current.items) return;
    const row = e.target.closest ? e.target.closest(".dd-item") : null;
    if (!row || !current.el.contains(row)) return;
    e.stopPropagation();
    if (row.classList.contains("disabled")) return;
    const item = current.items[Number(row.dataset.ddIndex)];
    const pick = current.onPick;
    closeAll();
    pick(item ? item.key : undefined);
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

  function onKeyCapture(e) {
    if (!live()) return;
    if (e.key === "Escape") {
      e.stopPropagation();
      e.preventDefault();
      // The focus was inside the popover: it goes back to the button that opened it.
      const back = current.el.contains(document.activeElement) ? current.anchor : null;
      closeAll();
      if (back && back.isConnected) back.focus();
      return;
    }
    // Arrow keys and Enter walk the rows of an open list.
    if (!current.items || !["ArrowDown", "ArrowUp", "Enter"].includes(e.key)) return;
    const rows = Array.prototype.slice.call(current.el.querySelectorAll(".dd-item:not(.disabled)"));
    if (!rows.length) return;
    const at = rows.indexOf(document.activeElement);
    if (e.key === "Enter") {
      if (at < 0) return;
      e.preventDefault();
      e.stopPropagation();
      rows[at].click();
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    const next = e.key === "ArrowDown" ? (at + 1) % rows.length : (at <= 0 ? rows.length : at) - 1;
    rows[next].focus();
  }

  document.addEventListener("click", onClickCapture, true);
  document.addEventListener("click", onClickBubble, false);
  document.addEventListener("keydown", onKeyCapture, true);

  window.QM_DD = { open, openPanel, closeAll, isOpen };
})();
