(function () {
  "use strict";
  // The calendar (module `calendar`): the tasks that have a date, in a month grid or on a time
  // axis of one, three or seven days. It never edits a record itself: creating and editing go
  // through the task list's editor. The rules live in the QM_CAL_* files beside this one; this
  // file holds the view state, the drawing order and the events.
  //
  // Speed with many tasks: tasks are grouped by day once per stored list (QM_CAL_ITEMS.dayIndex),
  // and a store change redraws the view below the header only.

  // View state: lives as long as the page and survives module switches; never stored.
  const state = {
    view: "month",
    selected: null, // "YYYY-MM-DD"
    miniMonth: null, // "YYYY-MM-01", the month the mini month shows
    scrollTop: 0, // of the time-axis canvas
    scrolled: false, // whether the time axis has been scrolled to the current time yet
    tags: [], // selected project names
  };

  // Device preferences, read once when the page loads and saved on every change.
  let prefs = window.QM_CAL_PREFS.load();

  // The mount in the page, or null while the module is not shown.
  let view = null;

  const UI = () => window.QM_UI;
  const P = () => window.QM_CAL_PERIODS;
  const I = () => window.QM_CAL_ITEMS;
  const selectedDate = () => UI().parseDate(state.selected);
  const firstOfMonth = (day) => day.slice(0, 8) + "01";

  function itemsOf() {
    const index = I().dayIndex(window.QM_STORE.field("todos"));
    const filter = I().filterOf(prefs, state.tags);
    return (day) => I().dayItems(index, day, filter);
  }

  // ---- drawing ----

  const shown = () => !!(view && view.body.isConnected);

  function drawHeader() {
    if (!shown()) return;
    const slot = view.body.querySelector(".cal-head-slot");
    slot.innerHTML = window.QM_CAL_TOOLBAR.header({ view: state.view, selected: selectedDate(), tags: state.tags });
  }

  /** Everything below the header: the month grid or the time axis. */
  function drawMain() {
    if (!shown()) return;
    const main = view.body.querySelector(".cal-main");
    const common = { selected: selectedDate(), prefs, itemsOf: itemsOf(), today: UI().todayStr() };
    main.dataset.view = state.view;
    if (state.view === "month") {
      main.innerHTML = window.QM_CAL_MONTH.markup(common);
      return;
    }
    const now = new Date();
    main.innerHTML = window.QM_CAL_TIMELINE.markup({ ...common, view: state.view, miniMonth: state.miniMonth, now });
    const mini = main.querySelector(".cal-mini .pk-day.on") || main.querySelector(".cal-mini .pk-day:not(.dim)");
    if (mini) mini.tabIndex = 0;
    const canvas = main.querySelector(".cal-canvas");
    if (!state.scrolled) {
      state.scrollTop = window.QM_CAL_AXIS.firstScrollTop(now, prefs);
      state.scrolled = true;
    }
    canvas.scrollTop = state.scrollTop;
  }

  // A redraw replaces every element; the control that had the focus gets it back.
  function keepingFocus(root, redraw) {
    window.QM_REDRAW.keepingFocus(root, redraw);
  }

  function drawAll() {
    if (!shown()) return;
    keepingFocus(view.body, () => {
      drawHeader();
      drawMain();
    });
  }

  // ---- navigation ----

  function setSelected(day) {
    state.selected = day;
    state.miniMonth = firstOfMonth(day);
  }

  function select(day) {
    setSelected(day);
    drawAll();
  }

  function page(dir) {
    select(UI().fmtDate(P().step(state.view, selectedDate(), dir)));
  }

  function goToday() {
    state.scrolled = false;
    select(UI().todayStr());
  }

  function setView(key) {
    if (!P().VIEWS.includes(key)) return;
    state.view = key;
    state.miniMonth = firstOfMonth(state.selected);
    drawAll();
  }

  function moveMini(dir) {
    const m = UI().parseDate(state.miniMonth);
    state.miniMonth = UI().fmtDate(new Date(m.getFullYear(), m.getMonth() + dir, 1));
    drawMain();
    const again = view.body.querySelector(`.cal-mini [data-month="${dir}"]`);
    if (again) again.focus();
  }

  // ---- the task editor ----

  function todo() {
    const t = window.QM_MODULES && window.QM_MODULES.todo;
    return t && typeof t.create === "function" ? t : null;
  }

  function create(draft) {
    const t = todo();
    if (!t) return UI().toast("清单模块未就绪");
    t.create(draft);
  }

  function edit(id) {
    const t = todo();
    if (!t || typeof t.edit !== "function") return UI().toast("清单模块未就绪");
    t.edit(id);
  }

  /** A click on a column outside any block: a new task at that whole hour of that day. */
  function quickCreate(column, e) {
    const rect = column.getBoundingClientRect();
    // Under the text-size zoom, window pixels and the column's own pixels differ.
    const scale = column.offsetHeight && rect.height ? rect.height / column.offsetHeight : 1;
    const hour = window.QM_CAL_AXIS.hourAt((e.clientY - rect.top) / scale, prefs);
    const day = column.dataset.col;
    select(day);
    create({ date: day, time: UI().pad2(hour) + ":00" });
  }

  // ---- export ----

  async function exportScreen() {
    const X = window.QM_CAL_EXPORT;
    const rows = X.rows(P().visibleDays(state.view, selectedDate()), itemsOf());
    const count = rows.length - 1;
    if (!count) return UI().toast("这一屏没有可导出的日程");
    const done = await window.QM_FILES.saveText({
      name: X.fileName(new Date()),
      text: window.QM_CSV.text(rows),
      type: "text/csv;charset=utf-8",
      title: "导出这一屏（CSV）",
    });
    if (done.ok) UI().toast("已导出 " + count + " 条");
    else if (!done.cancelled) UI().toast(done.error || "导出失败");
  }

  // ---- popovers ----

  function openSmart(anchor) {
    window.QM_DD.open(anchor, window.QM_CAL_TOOLBAR.SMART_ITEMS, { align: "right" });
  }

  // The settings and tag panels redraw their own content in place after each change, so several
  // changes can be made in a row; the focus stays on the control that was used.
  function openPanel(anchor, kind) {
    const el = window.QM_DD.openPanel(anchor, {
      align: "right",
      cls: "cal-panel cal-panel-" + kind,
      html: UI().html`<div class="cal-panel-body">${panelContent(kind)}</div>`,
    });
    if (!el) return;
    el.dataset.kind = kind;
    fitInside(el, anchor);
    const first = el.querySelector("button, select, input");
    if (first) first.focus();
  }

  // A panel hangs leftwards from its button's right edge and downwards; with a narrow or low work
  // area (small window, large text) it would reach past the module's edges, where the work area
  // clips it. It moves right then (its pointer still pointing at the button) and scrolls inside.
  function fitInside(el, anchor) {
    const area = view.body.getBoundingClientRect();
    const box = el.getBoundingClientRect();
    if (!box.width) return;
    const scale = el.offsetWidth ? box.width / el.offsetWidth : 1;
    if (box.left < area.left) {
      el.style.right = parseFloat(el.style.right || "0") - (area.left - box.left) / scale + "px";
      const arrow = el.querySelector(".dd-arrow");
      const a = anchor.getBoundingClientRect();
      if (arrow) arrow.style.left = (a.left + a.width / 2 - area.left) / scale - 5 + "px";
    }
    if (box.bottom > area.bottom && !el.classList.contains("dd-above")) {
      el.style.maxHeight = Math.max(120, (area.bottom - box.top) / scale) + "px";
      el.style.overflowY = "auto";
    }
  }

  function panelContent(kind) {
    const T = window.QM_CAL_TOOLBAR;
    return kind === "settings" ? T.settingsPanel(prefs) : T.tagPanel(I().tagNames(window.QM_STORE.field("mine")), state.tags);
  }

  function fillPanel(el) {
    keepingFocus(el, () => {
      el.querySelector(".cal-panel-body").innerHTML = panelContent(el.dataset.kind);
    });
  }

  const openPanelEl = () => (shown() ? view.body.querySelector(".cal-panel") : null);

  function setPrefs(next) {
    prefs = window.QM_CAL_PREFS.normalize(next);
    window.QM_CAL_PREFS.save(prefs);
    drawMain();
    const panel = openPanelEl();
    if (panel) fillPanel(panel);
  }

  function onPrefChange(control) {
    const key = control.dataset.pref;
    const Prefs = window.QM_CAL_PREFS;
    if (control.type === "checkbox") return setPrefs({ ...prefs, [key]: control.checked });
    if (key === "taskFilter") return setPrefs({ ...prefs, taskFilter: control.value === "mine" ? prefs.taskFilter : "all" });
    const n = Number(control.value);
    if (key === "hourStart") return setPrefs(Prefs.withHourStart(prefs, n));
    if (key === "hourEnd") return setPrefs(Prefs.withHourEnd(prefs, n));
    if (key === "defaultMinutes") return setPrefs({ ...prefs, defaultMinutes: n });
  }

  function setColorMode(mode, button) {
    const settings = button.closest(".cal-panel") && view.body.querySelector("[data-act='settings']");
    window.QM_DD.closeAll();
    setPrefs({ ...prefs, colorMode: mode });
    if (settings) settings.focus();
  }

  function toggleTag(name) {
    state.tags = state.tags.includes(name) ? state.tags.filter((t) => t !== name) : [...state.tags, name];
    tagsChanged();
  }

  function onStore() {
    if (shown()) keepingFocus(view.body, drawMain);
    const panel = openPanelEl();
    if (panel && panel.dataset.kind === "tags") fillPanel(panel);
  }

  function tagsChanged() {
    const button = view.body.querySelector("[data-act='tags']");
    if (button) {
      button.querySelector("span").textContent = state.tags.length ? "标签(" + state.tags.length + ")" : "标签";
      button.classList.toggle("on", state.tags.length > 0);
    }
    drawMain();
    const panel = openPanelEl();
    if (panel) fillPanel(panel);
  }

  // ---- events ----

  function onClick(e) {
    if (view.suppressClick) {
      // The click that ends a paging drag selects nothing.
      view.suppressClick = false;
      e.stopPropagation();
      return;
    }
    const t = e.target;
    const act = t.closest("[data-act]");
    const a = act ? act.dataset.act : "";
    switch (a) {
      case "view": return setView(act.dataset.view);
      case "prev": return page(-1);
      case "next": return page(1);
      case "today": return goToday();
      case "new": return create({ date: state.selected });
      case "export": return exportScreen();
      case "settings": return openPanel(act, "settings");
      case "tags": return openPanel(act, "tags");
      case "smart": return openSmart(act);
      case "color-mode": return setColorMode(act.dataset.mode, act);
      case "tags-clear":
        state.tags = [];
        return tagsChanged();
      default: break;
    }
    const chip = t.closest("[data-tag]");
    if (chip) return toggleTag(chip.dataset.tag);
    const nav = t.closest(".cal-mini [data-month]");
    if (nav) return moveMini(Number(nav.dataset.month));
    const block = t.closest(".cal-block");
    if (block) return edit(block.dataset.id);
    const column = t.closest(".cal-col");
    if (column) return quickCreate(column, e);
    const day = t.closest(DAY_BUTTONS);
    if (day) selectFrom(day, day.dataset.day);
  }

  // Day buttons: month cells, mini-month cells and column heads.
  const GROUPS = [".cal-cells", ".cal-mini", ".cal-heads"];
  const DAY_BUTTONS = GROUPS.map((g) => g + " [data-day]").join(", ");

  /** Selects a day from one of its buttons; the focus goes to the new day's button of the same
   * group, since the redraw replaced the old one. */
  function selectFrom(button, day) {
    const group = GROUPS.find((g) => button.closest(g));
    select(day);
    const again = view.body.querySelector(`${group} [data-day="${day}"]`);
    if (again) again.focus();
  }

  const ARROWS = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };

  function onKey(e) {
    if (!(e.key in ARROWS)) return;
    const button = e.target.closest && e.target.closest(DAY_BUTTONS);
    // Column heads are one row: only left and right move there.
    if (!button || (button.closest(".cal-heads") && Math.abs(ARROWS[e.key]) === 7)) return;
    e.preventDefault();
    selectFrom(button, UI().fmtDate(P().addDays(UI().parseDate(button.dataset.day), ARROWS[e.key])));
  }

  function onChange(e) {
    if (e.target.dataset && e.target.dataset.pref) onPrefChange(e.target);
  }

  const inPopover = (node) => !!(node.closest && node.closest(".dropdown-panel, .dropdown-menu, select"));

  function onWheel(e) {
    if (inPopover(e.target)) return;
    const dir = view.wheel(e.deltaX, e.deltaY, e.timeStamp);
    if (dir) page(dir);
  }

  // A press on a scroll bar (the canvas's own, beyond its client area) drags the bar, not the page.
  const onScrollbar = (e) => e.target.classList && e.target.classList.contains("cal-canvas") &&
    (e.offsetX > e.target.clientWidth || e.offsetY > e.target.clientHeight);

  function onPointerDown(e) {
    const paging = e.button === 0 && e.isPrimary !== false && !inPopover(e.target) && !onScrollbar(e);
    view.drag = paging ? { x: e.clientX, y: e.clientY } : null;
  }

  function onPointerUp(e) {
    const start = view.drag;
    view.drag = null;
    if (!start) return;
    const dir = window.QM_CAL_GESTURES.dragDirection(e.clientX - start.x, e.clientY - start.y);
    if (!dir) return;
    page(dir);
    view.suppressClick = true;
    view.scope.after(0, () => { if (view) view.suppressClick = false; });
  }

  function onScroll(e) {
    if (e.target.classList && e.target.classList.contains("cal-canvas")) state.scrollTop = e.target.scrollTop;
  }

  // ---- module ----

  QM_REGISTRY.attach("calendar", {
    mount(body, api) {
      const { scope } = api;
      api.setTop({});
      if (!state.selected) setSelected(UI().todayStr());
      const v = { body, scope, wheel: window.QM_CAL_GESTURES.wheelTracker(), drag: null, suppressClick: false };
      view = v;
      scope.own(() => { if (view === v) view = null; });
      body.innerHTML = UI().html`<div class="cal"><div class="cal-head-slot"></div><div class="cal-main"></div></div>`;
      scope.on(body, "click", onClick);
      scope.on(body, "keydown", onKey);
      scope.on(body, "change", onChange);
      scope.on(body, "wheel", onWheel, { passive: true });
      scope.on(body, "pointerdown", onPointerDown);
      scope.on(body, "pointerup", onPointerUp);
      scope.on(body, "scroll", onScroll, true);
      scope.own(window.QM_STORE.subscribe(onStore));
      drawAll();
    },
    // The view state and preferences, for tests.
    state,
    prefs: () => prefs,
  });
})();
