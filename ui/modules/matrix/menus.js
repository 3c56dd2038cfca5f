(function () {
  "use strict";
  // The matrix's popovers: the range menu, the priority and tag menus of the chips, and the filter
  // panel behind the funnel. Each pick reports through a callback; the caller saves and redraws.
  // A menu gives the focus back to its button after a pick. Panels that change their height (a
  // choice list opens) are kept inside the window with keepInside.

  const EDGE = 10; // px kept free at the window's bottom
  const GAP = 8; // px between the button and the panel

  const U = () => window.QM_UI;
  const P = () => window.QM_MATRIX_PREFS;
  const html = (...a) => window.QM_UI.html(...a);

  /**
   * Puts the panel under its button; when it would reach below the window (or below the work area
   * that clips it, when that ends sooner) it moves up until its bottom is EDGE px above, and loses
   * its pointer, which would no longer point at the button. Too tall for any place, it scrolls.
   */
  function keepInside(pop, anchor) {
    const host = pop.parentNode;
    const a = anchor.getBoundingClientRect();
    if (!host || !host.getBoundingClientRect || !a.height) return; // not laid out
    pop.classList.remove("dd-above");
    pop.style.maxHeight = "";
    pop.style.overflowY = "";
    const h = host.getBoundingClientRect();
    const scale = host.offsetHeight && h.height ? h.height / host.offsetHeight : 1;
    // The room: the window, narrowed by every scrolling or clipping box around the host.
    let ceiling = EDGE;
    let floor = window.innerHeight - EDGE;
    for (let n = host.parentElement; n; n = n.parentElement) {
      if (!/^(auto|scroll|hidden)$/.test(window.getComputedStyle(n).overflowY)) continue;
      const r = n.getBoundingClientRect();
      ceiling = Math.max(ceiling, r.top);
      floor = Math.min(floor, r.bottom - EDGE);
    }
    let top = a.bottom + GAP * scale;
    const height = pop.getBoundingClientRect().height;
    const moved = top + height > floor;
    if (moved) {
      top = Math.max(ceiling, floor - height);
      if (top + height > floor) {
        pop.style.maxHeight = Math.max(120, floor - top) / scale + "px";
        pop.style.overflowY = "auto";
      }
    }
    const arrow = pop.querySelector(".dd-arrow");
    if (arrow) arrow.hidden = moved;
    pop.style.top = (top - h.top) / scale + host.scrollTop + "px";
  }

  function menu(anchor, items, align, onPick) {
    window.QM_DD.open(anchor, items, {
      align,
      onPick(key) {
        if (anchor.isConnected) anchor.focus();
        onPick(key);
      },
    });
  }

  /** The eight ranges, the current one marked; aligned right. */
  function range(anchor, current, onPick) {
    menu(anchor, P().RANGES.map((r) => ({ key: r, label: r, active: r === current })), "right", onPick);
  }

  /** The four quadrants in their colours; picking the chosen one again answers 0 (none). */
  function priority(anchor, current, onPick) {
    const items = window.QM_MATRIX_RULES.QUADRANTS.map((x) => ({ key: x.q, label: x.name, color: x.color, active: x.q === current }));
    menu(anchor, items, "left", (q) => onPick(q === current ? 0 : q));
  }

  /** "默认（不指定）" and every project name; answers the name, or "" for none. */
  function tag(anchor, current, projects, onPick) {
    const items = [{ key: -1, label: "默认（不指定）", active: !current }]
      .concat(projects.map((n, i) => ({ key: i, label: n, active: n === current })));
    menu(anchor, items, "left", (i) => onPick(i >= 0 ? projects[i] || "" : ""));
  }

  // ---- filter panel ----

  /** The panel's choice rows for the preferences, each { key, label, value, options }. */
  function choiceRows(prefs, projects) {
    const { SMART_TODAY, SMART_OTHER } = P();
    const dirs = [{ v: "", label: "智能清单" }].concat(projects.map((n) => ({ v: n, label: n })));
    return [
      { key: "dir", label: "所属目录", value: prefs.dir || "智能清单", options: dirs.map((o) => ({ ...o, active: o.v === prefs.dir })) },
      {
        key: "taskFilter", label: "任务过滤", value: prefs.taskFilter === "mine" ? "仅我的任务" : "所有人的任务",
        options: [
          { v: "all", label: "所有人的任务", active: prefs.taskFilter === "all" },
          { v: "mine", label: "仅我的任务", disabled: true, active: prefs.taskFilter === "mine" },
        ],
      },
      {
        key: "smartToday", label: "今日紧急智能判定", value: prefs.smartToday + "小时",
        options: SMART_TODAY.map((h) => ({ v: h, label: h + "小时", active: h === prefs.smartToday })),
      },
      {
        key: "smartOther", label: "非今日紧急智能判定", value: prefs.smartOther,
        options: SMART_OTHER.map((w) => ({ v: w, label: w, active: w === prefs.smartOther })),
      },
    ];
  }

  function filterMarkup(prefs, rows, open) {
    const ui = U();
    return html`<label class="mx-f-row">
        <span class="mx-f-label">显示“已完成”任务</span>
        <span class="switch"><input type="checkbox" role="switch" data-f="showDone"${prefs.showDone ? html` checked` : ""}><span class="switch-track"></span></span>
      </label>
      ${rows.map((r) => html`<div class="mx-f-row">
        <span class="mx-f-label" id="mx-f-${r.key}">${r.label}</span>
        <button type="button" class="mx-f-trigger" data-f="${r.key}" aria-expanded="${open === r.key}"
          aria-labelledby="mx-f-${r.key} mx-f-${r.key}-v" title="${r.value}"><span id="mx-f-${r.key}-v">${r.value}</span>${ui.icon("chevronDown", 12)}</button>
      </div>
      ${open === r.key && html`<div class="mx-f-list" role="group" aria-labelledby="mx-f-${r.key}">${r.options.map((o, i) => html`<button type="button"
        class="mx-f-opt${o.active ? " on" : ""}" data-opt="${i}" aria-pressed="${!!o.active}"${o.disabled ? html` disabled` : ""}
        title="${o.label}">${o.label}${o.active ? ui.icon("check", 14) : ""}</button>`)}</div>`}`)}`;
  }

  /**
   * The filter panel, aligned right. `o`: { prefs() → the current preferences, projects() → the
   * project names, onChange(patch) }. After every change it draws itself again from prefs(), so
   * it stays open; a choice list closes on a pick or on a click elsewhere in the panel.
   */
  function filters(anchor, o) {
    let open = "";
    return window.QM_DD.openPanel(anchor, {
      cls: "mx-filters",
      align: "right",
      html: '<div class="mx-f-body" role="group" aria-label="筛选设置"></div>',
      onReady(el) {
        const body = el.querySelector(".mx-f-body");
        let rows = [];
        // Draws the panel again and puts the focus on the control `focus` selects.
        const draw = (focus) => {
          rows = choiceRows(o.prefs(), o.projects());
          body.innerHTML = filterMarkup(o.prefs(), rows, open);
          keepInside(el, anchor);
          const target = focus && body.querySelector(focus);
          if (target) target.focus();
        };
        const enabled = ".mx-f-opt:not([disabled])";
        body.addEventListener("change", (e) => {
          if (e.target.dataset.f !== "showDone") return;
          o.onChange({ showDone: e.target.checked });
          draw('[data-f="showDone"]');
        });
        body.addEventListener("click", (e) => {
          const opt = e.target.closest("[data-opt]");
          const trigger = e.target.closest(".mx-f-trigger");
          if (opt) {
            const row = rows.find((r) => r.key === open);
            const choice = row && row.options[Number(opt.dataset.opt)];
            if (!choice || choice.disabled) return;
            open = "";
            o.onChange({ [row.key]: choice.v });
            draw(`[data-f="${row.key}"]`);
          } else if (trigger) {
            open = open === trigger.dataset.f ? "" : trigger.dataset.f;
            draw(`[data-f="${trigger.dataset.f}"]`);
            // An opened list takes the focus on its current choice, else its first one.
            const list = open && body.querySelector(".mx-f-list");
            const first = list && (list.querySelector(`.on${enabled}`) || list.querySelector(enabled));
            if (first) first.focus();
          } else if (open && !e.target.closest(".mx-f-list")) {
            open = "";
            draw();
          }
        });
        body.addEventListener("keydown", (e) => {
          if ((e.key !== "ArrowDown" && e.key !== "ArrowUp") || !e.target.closest(".mx-f-list")) return;
          const opts = [...body.querySelectorAll(enabled)];
          const at = opts.indexOf(e.target);
          e.preventDefault();
          opts[(at + (e.key === "ArrowDown" ? 1 : opts.length - 1)) % opts.length].focus();
        });
        draw('[data-f="showDone"]');
      },
    });
  }

  window.QM_MATRIX_MENUS = { range, priority, tag, filters, choiceRows, keepInside };
})();
