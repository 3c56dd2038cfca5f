(function () {
  "use strict";
  // Tab "模块设置": which modules sit on the dock and in which order. Rows are reordered by a
  // mouse drag (it starts after 4 px, an insertion mark follows the pointer, Escape cancels) or
  // from the keyboard with the arrow keys on a row's handle.

  const U = () => window.QM_UI;
  const R = () => window.QM_UC_RULES;
  const toast = (msg) => U().toast(msg);

  const ids = () => window.QM_SHELL.getDockIds();
  const entry = (id) => R().dockModules().find((m) => m.id === id);

  function render() {
    const { html, icon } = U();
    const used = ids().filter(entry);
    const unused = R().dockModules().filter((m) => !used.includes(m.id));
    const usedRows = used.map((id) => {
      const m = entry(id);
      return html`<li class="uc-dock-row" data-id="${id}">
        <span class="uc-dock-grip" tabindex="0" role="button" data-act="grip" data-id="${id}" title="按住拖动排序"
          aria-label="${m.name}：按住拖动排序，或用上下方向键调整顺序">${icon("grip", 16)}</span>
        <span class="uc-dock-icon">${icon(m.icon, 18)}</span><span class="uc-dock-name">${m.name}</span>
        <button type="button" class="icon-btn" data-act="dock-remove" data-id="${id}" title="禁用模块" aria-label="禁用模块：${m.name}">${icon("minusCircle", 18)}</button>
      </li>`;
    });
    const unusedRows = unused.map((m) => html`<li class="uc-dock-row off" data-id="${m.id}">
        <span class="uc-dock-icon">${icon(m.icon, 18)}</span><span class="uc-dock-name">${m.name}</span>
        <button type="button" class="icon-btn" data-act="dock-add" data-id="${m.id}" title="启用模块" aria-label="启用模块：${m.name}">${icon("plusCircle", 18)}</button>
      </li>`);
    return html`<section class="uc-section">
        <h3 class="uc-heading">使用中的模块</h3>
        ${usedRows.length ? html`<ul class="uc-dock-list" data-list="used">${usedRows}</ul>` : html`<p class="uc-note">Dock 是空的，至少留一个吧</p>`}
      </section>
      <section class="uc-section">
        <h3 class="uc-heading">未启用的模块</h3>
        ${unusedRows.length ? html`<ul class="uc-dock-list">${unusedRows}</ul>` : html`<p class="uc-note">都启用了</p>`}
      </section>`;
  }

  function store(ctx, next, message, focus) {
    window.QM_SHELL.setDockIds(next);
    ctx.redraw();
    if (message) toast(message);
    if (focus) ctx.focusLater(focus.act, focus.id);
  }

  const act = {
    "dock-remove"(ctx, b) {
      const r = R().removeFromDock(ids(), b.dataset.id);
      if (!r.ok) {
        if (r.error) toast(r.error);
        return;
      }
      store(ctx, r.ids, "已从 Dock 移除", { act: "dock-add", id: b.dataset.id });
    },
    "dock-add"(ctx, b) {
      const r = R().addToDock(ids(), b.dataset.id);
      if (r.ok) store(ctx, r.ids, "已加入 Dock", { act: "dock-remove", id: b.dataset.id });
    },
  };

  // ---- keyboard -------------------------------------------------------------------------------

  function onKeyDown(e, ctx) {
    const grip = e.target.closest && e.target.closest("[data-act='grip']");
    if (!grip || (e.key !== "ArrowUp" && e.key !== "ArrowDown")) return;
    e.preventDefault();
    const list = ids();
    const id = grip.dataset.id;
    const at = list.indexOf(id);
    const target = list[at + (e.key === "ArrowUp" ? -1 : 1)];
    if (!target) return;
    store(ctx, R().moveInDock(list, id, target, e.key === "ArrowDown"), "", { act: "grip", id });
  }

  // ---- mouse drag -----------------------------------------------------------------------------

  function rowsOf(pane) {
    return [...pane.querySelectorAll("[data-list='used'] .uc-dock-row")].map((el) => {
      const r = el.getBoundingClientRect();
      return { id: el.dataset.id, top: r.top, bottom: r.bottom, el };
    });
  }

  function onMouseDown(e, ctx) {
    if (e.button !== 0) return;
    const row = e.target.closest && e.target.closest("[data-list='used'] .uc-dock-row");
    if (!row || e.target.closest("button")) return;
    e.preventDefault(); // no text selection while dragging
    const drag = ctx.scope.child("dock-drag");
    const startY = e.clientY;
    const id = row.dataset.id;
    let started = false;
    let drop = null;

    const unmark = () => {
      for (const el of ctx.pane.querySelectorAll(".drop-before, .drop-after, .dragging")) {
        el.classList.remove("drop-before", "drop-after", "dragging");
      }
    };
    const finish = () => {
      unmark();
      drag.dispose();
    };
    drag.on(document, "mousemove", (ev) => {
      if (!started) {
        if (!R().dragStarted(ev.clientY - startY)) return;
        started = true;
        row.classList.add("dragging");
      }
      const rows = rowsOf(ctx.pane);
      drop = R().dropAt(rows, ev.clientY);
      unmark();
      row.classList.add("dragging");
      const target = drop && rows.find((r) => r.id === drop.id);
      if (target && drop.id !== id) target.el.classList.add(drop.after ? "drop-after" : "drop-before");
    });
    drag.on(document, "mouseup", () => {
      finish();
      if (!started || !drop) return;
      const list = ids();
      const next = R().moveInDock(list, id, drop.id, drop.after);
      if (next.join() !== list.join()) store(ctx, next);
    });
    drag.on(document, "keydown", (ev) => {
      if (ev.key !== "Escape") return;
      ev.preventDefault();
      ev.stopPropagation();
      finish();
    }, true);
  }

  window.QM_UC_DOCK = { key: "modules", render, act, onKeyDown, onMouseDown };
})();
