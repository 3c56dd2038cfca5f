(function () {
  "use strict";
  // The priority matrix (module `matrix`): a quick-add bar with its draft chips above four
  // quadrant cards. Placement and filters live in QM_MATRIX_RULES, preferences in
  // QM_MATRIX_PREFS, the draft and the quick-add task in QM_MATRIX_DRAFT, markup in
  // QM_MATRIX_VIEW, popovers in QM_MATRIX_MENUS and QM_MATRIX_PICKER; this file holds the view
  // state and the events. The matrix writes only through addTodo and toggleTodo and leaves every
  // other change to the task editor of the task list.
  //
  // Speed with many tasks: each card puts its first rows into the page and more follow as the
  // user scrolls to the end of the card.

  const PAGE = 30;
  const NO_EDITOR = "新建弹窗不可用";

  // The quick-add draft: lives until the next quick add or until the module is left.
  let draft = null;
  // The mount in the page, or null while the module is not shown: { body, prefs, shown, observer }.
  let view = null;

  const U = () => window.QM_UI;
  const R = () => window.QM_MATRIX_RULES;
  const D = () => window.QM_MATRIX_DRAFT;
  const V = () => window.QM_MATRIX_VIEW;
  const M = () => window.QM_MATRIX_MENUS;
  const stored = () => window.QM_STORE.field("todos");
  const projects = () => (window.QM_PROJECTS ? window.QM_PROJECTS.names() : []);
  const shown = () => !!(view && view.body.isConnected);

  function setting(key) {
    const S = window.QM_SETTINGS;
    const v = S && typeof S.getOne === "function" ? S.getOne(key) : undefined;
    return v === undefined ? true : !!v;
  }

  // ---- drawing ----

  /** Where the focus was in the grid, to find the same control (or its neighbour) again. */
  function focusKey(grid) {
    const el = document.activeElement;
    if (!el || !grid.contains(el)) return null;
    const row = el.closest(".mx-row");
    const list = el.closest(".mx-quad-list");
    const quad = el.closest(".mx-quad");
    return {
      id: row ? row.dataset.id : null,
      act: el.dataset.act || "",
      q: quad ? quad.dataset.q : "",
      index: row && list ? [...list.querySelectorAll(".mx-row")].indexOf(row) : -1,
    };
  }

  function refocus(grid, key) {
    if (!key) return;
    const rows = (sel) => [...grid.querySelectorAll(sel)];
    let row = key.id === null ? null : rows(".mx-row").find((r) => r.dataset.id === key.id) || null;
    // The row left its card (completed, moved): its neighbour in the card takes the focus.
    if (!row && key.index >= 0) {
      const left = rows(`.mx-quad-list[data-q="${key.q}"] .mx-row`);
      row = left[Math.min(key.index, left.length - 1)] || null;
    }
    const quad = grid.querySelector(`.mx-quad[data-q="${key.q}"]`);
    const target = (row && row.querySelector(`[data-act="${key.act}"]`)) ||
      (!row && quad && key.act && quad.querySelector(`[data-act="${key.act}"]`)) ||
      (quad && quad.querySelector(".mx-quad-add"));
    if (target) target.focus({ preventScroll: true });
  }

  /** The cards again from the store. A focused row that left its card hands the focus on. */
  function drawGrid() {
    const grid = view.body.querySelector(".mx-grid");
    const focus = focusKey(grid);
    const now = Date.now();
    window.QM_MATRIX_VIEW.fill(grid, R().columns(stored(), view.prefs, now), view.shown, now);
    if (focus && !grid.contains(document.activeElement)) refocus(grid, focus);
    watchMore();
  }

  function redraw() {
    if (!shown()) return;
    V().bar(view.body, draft, view.prefs);
    drawGrid();
  }

  // More rows of a card appear when its "more" button scrolls into sight (or is clicked).
  function watchMore() {
    if (view.observer) view.observer.disconnect();
    view.observer = null;
    if (typeof window.IntersectionObserver !== "function") return;
    const more = view.body.querySelectorAll(".mx-more");
    if (!more.length) return;
    view.observer = new window.IntersectionObserver((entries) => {
      const hit = entries.find((e) => e.isIntersecting);
      if (hit) showMore(Number(hit.target.dataset.q));
    }, { rootMargin: "200px" });
    more.forEach((b) => view.observer.observe(b));
  }

  function showMore(q) {
    view.shown[q - 1] += PAGE;
    drawGrid();
  }

  // ---- actions ----

  function setPrefs(patch) {
    view.prefs = window.QM_MATRIX_PREFS.normalize({ ...view.prefs, ...patch });
    window.QM_MATRIX_PREFS.save(view.prefs);
    view.shown = [PAGE, PAGE, PAGE, PAGE];
    redraw();
  }

  function todoModule(fn) {
    const todo = window.QM_MODULES && window.QM_MODULES.todo;
    if (!todo || typeof todo[fn] !== "function") {
      U().toast(NO_EDITOR);
      return null;
    }
    return todo;
  }

  /** The new-task editor with the draft's day (and time) and the given quadrant and project. */
  function create(q, tag) {
    const todo = todoModule("create");
    if (todo) todo.create(D().editorDraft(draft, q, tag));
  }

  function find(id) {
    return window.QM_TASKS.records(stored()).find((t) => String(t.id) === id) || null;
  }

  function toggle(id) {
    const t = find(id);
    if (!t) return;
    const becomesDone = !t.done;
    window.QM_ACTIONS.toggleTodo(t.id);
    if (becomesDone && window.QM_SETTINGS && typeof window.QM_SETTINGS.trigger === "function") window.QM_SETTINGS.trigger("done");
  }

  function edit(id) {
    const t = find(id);
    const todo = t && todoModule("edit");
    if (todo) todo.edit(t.id);
  }

  function quickAdd() {
    const input = view.body.querySelector(".mx-input");
    if (!input.value.trim()) {
      create(draft.q, draft.tag || view.prefs.dir);
      return;
    }
    const text = input.value;
    // Cleared first: a repeated Enter finds nothing to add.
    input.value = "";
    const task = D().quickAddTask(text, draft, {
      nlpTime: setting("nlpTime"),
      nlpStrip: setting("nlpStrip"),
      dir: view.prefs.dir,
      parse: window.QM_NLP ? (line) => window.QM_NLP.parse(line) : null,
    });
    const toast = D().addedToast(draft);
    draft = D().empty();
    window.QM_ACTIONS.addTodo(task);
    redraw();
    if (shown()) view.body.querySelector(".mx-input").focus();
    U().toast(toast);
  }

  const chipsChanged = () => {
    if (shown()) V().bar(view.body, draft, view.prefs);
  };

  function onClick(e) {
    const act = e.target.closest("[data-act]");
    const a = act ? act.dataset.act : "";
    const row = e.target.closest(".mx-row");
    if (row) {
      if (a === "toggle") toggle(row.dataset.id);
      else edit(row.dataset.id);
      return;
    }
    switch (a) {
      case "add": return quickAdd();
      case "new": return create(Number(act.dataset.q), view.prefs.dir);
      case "more": return showMore(Number(act.dataset.q));
      case "range": return M().range(act, view.prefs.range, (range) => setPrefs({ range }));
      case "filter": return M().filters(act, { prefs: () => view.prefs, projects, onChange: setPrefs });
      case "chip-q": return M().priority(act, draft.q, (q) => {
        draft.q = q;
        chipsChanged();
      });
      case "chip-tag": return M().tag(act, draft.tag, projects(), (tag) => {
        draft.tag = tag;
        chipsChanged();
      });
      case "chip-time": return window.QM_MATRIX_PICKER.open(act, {
        date: draft.date,
        onConfirm(values) {
          Object.assign(draft, values);
          chipsChanged();
        },
      });
      default: return undefined;
    }
  }

  function onKey(e) {
    if (!e.target.classList || !e.target.classList.contains("mx-input")) return;
    // An input method's Enter confirms its composition; it is not a request to add.
    if (e.key !== "Enter" || e.isComposing || e.keyCode === 229) return;
    e.preventDefault();
    quickAdd();
  }

  // ---- module ----

  QM_REGISTRY.attach("matrix", {
    mount(body, api) {
      const { scope } = api;
      if (!draft) draft = D().empty();
      const v = { body, prefs: window.QM_MATRIX_PREFS.load(), shown: [PAGE, PAGE, PAGE, PAGE], observer: null };
      view = v;
      scope.own(() => {
        if (v.observer) v.observer.disconnect();
        if (view === v) view = null;
      });
      body.innerHTML = V().page();
      scope.on(body, "click", onClick);
      scope.on(body, "keydown", onKey);
      scope.own(window.QM_STORE.subscribe(redraw));
      redraw();
    },
    unmount() {
      draft = D().empty();
    },
  });
})();
