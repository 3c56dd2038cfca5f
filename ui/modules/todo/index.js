(function () {
  "use strict";
  // The task list (module `todo`): smart lists and projects in the sidebar, a toolbar with view
  // tabs, period navigator, search, sort and tag filter, the quick-add box, the task cards and the
  // completed section. The rules live in QM_TASKS, the markup in QM_TODO_LIST and
  // QM_TODO_SIDEBAR, the dialog in QM_TODO_EDITOR; this file holds the view state and the events.
  //
  // Speed with many tasks: only the first cards of the visible list are put into the page and more
  // follow as the user scrolls; a redraw replaces only the cards whose markup changed; a search
  // keystroke redraws the lists only, never the inputs.

  const PAGE = 60;

  // View state: lives as long as the page, survives module switches, never stored.
  const state = {
    scope: "all",
    view: "all",
    anchor: null, // "YYYY-MM-DD"
    keyword: "",
    sort: "manual",
    tagFilter: "",
    doneOpen: false,
    groupOpen: true,
    searchOpen: false,
    shown: PAGE,
    doneShown: PAGE,
  };

  // The mount in the page: its scope, work area, sidebar and "show more" observer. Null while the
  // module is not mounted, so late callbacks (a project dialog closing after a switch) draw nothing.
  let view = null;

  const UI = () => window.QM_UI;
  const LIST = () => window.QM_TODO_LIST;
  const stored = () => window.QM_STORE.field("todos");

  function mountOf(api) {
    if (view && view.scope === api.scope) return view;
    const v = { scope: api.scope, body: null, side: null, observer: null };
    api.scope.own(() => {
      if (v.observer) v.observer.disconnect();
      if (view === v) view = null;
    });
    view = v;
    return v;
  }

  function resetPaging() {
    state.shown = PAGE;
    state.doneShown = PAGE;
  }

  // ---- rendering ----

  const bodyShown = () => !!(view && view.body && view.body.isConnected);
  const sideShown = () => !!(view && view.side && view.side.isConnected);

  /** The parts that follow the data and the filters: heading, cards, completed section. The
   * sidebar's counts ignore keyword and period, so a keystroke leaves it alone. */
  function renderLists() {
    if (!bodyShown()) return;
    const { body } = view;
    const today = UI().todayStr();
    const now = Date.now();
    const list = window.QM_TASKS.visible(stored(), state, today);
    const label = window.QM_TODO_SIDEBAR.scopeLabel(state.scope);
    window.QM_TODO_SCOPE = { key: state.scope, label, count: list.length };

    const heading = body.querySelector(".todo-title");
    heading.textContent = label;
    heading.title = label; // a long project name is cut off

    body.querySelector(".todo-count").textContent = String(list.length);

    const listBox = body.querySelector(".todo-list");
    if (!list.length) listBox.innerHTML = LIST().empty(state.view);
    else LIST().patch(listBox, list.slice(0, state.shown), now, LIST().moreButton(list.length - state.shown, "more"));

    const done = window.QM_TASKS.completed(stored(), state);
    const doneBox = body.querySelector(".todo-done");
    if (!done.length) doneBox.innerHTML = "";
    else {
      if (!doneBox.firstElementChild) doneBox.innerHTML = LIST().doneBar();
      const bar = doneBox.querySelector(".todo-done-bar");
      bar.classList.toggle("open", state.doneOpen);
      bar.setAttribute("aria-expanded", String(state.doneOpen));
      bar.querySelector("span").textContent = `已经完成(${done.length})`;
      const doneList = doneBox.querySelector(".todo-done-list");
      doneList.hidden = !state.doneOpen;
      if (!state.doneOpen) doneList.innerHTML = "";
      else LIST().patch(doneList, done.slice(0, state.doneShown), now, LIST().moreButton(done.length - state.doneShown, "more-done"));
    }
    watchMore();
  }

  // Cards beyond the first page appear when the "more" button scrolls into view (or is clicked).
  function watchMore() {
    if (view.observer) view.observer.disconnect();
    view.observer = null;
    if (typeof window.IntersectionObserver !== "function") return;
    const btns = view.body.querySelectorAll(".todo-more-btn");
    if (!btns.length) return;
    view.observer = new window.IntersectionObserver((entries) => {
      const hit = entries.find((e) => e.isIntersecting);
      if (hit) showMore(hit.target.dataset.act);
    }, { rootMargin: "400px" });
    btns.forEach((b) => view.observer.observe(b));
  }

  function showMore(act) {
    const box = view.body.querySelector(act === "more-done" ? ".todo-done-list" : ".todo-list");
    const first = box ? box.querySelectorAll(".todo-card").length : 0;
    const pressed = document.activeElement && document.activeElement.dataset && document.activeElement.dataset.act === act;
    if (act === "more-done") state.doneShown += PAGE;
    else state.shown += PAGE;
    renderLists();
    // A pressed "show more" button is gone: the first of the new cards takes the focus.
    const fresh = pressed && box && box.querySelectorAll(".todo-card")[first];
    if (fresh) fresh.focus();
  }

  function renderSidebar() {
    if (!sideShown()) return;
    const counts = window.QM_TASKS.counts(stored(), UI().todayStr());
    view.side.innerHTML = window.QM_TODO_SIDEBAR.markup(state, counts);
  }

  function renderAll() {
    if (bodyShown()) {
      view.body.querySelector(".todo-toolbar").innerHTML = LIST().toolbar(state);
      renderLists();
    }
    renderSidebar();
  }

  // ---- sidebar events ----

  // A project scope shows one tag's tasks: a tag filter kept from before would hide all of them
  // (and the task just added there), so choosing a project clears it.
  function setScope(scope) {
    state.scope = scope;
    if (scope.startsWith("tag:")) state.tagFilter = "";
  }

  const projectHooks = {
    created(name) {
      setScope("tag:" + name);
      resetPaging();
      renderAll();
    },
    renamed(from, to) {
      if (state.scope === "tag:" + from) state.scope = "tag:" + to;
      if (state.tagFilter === from) state.tagFilter = to;
      renderAll();
    },
    deleted(name) {
      if (state.scope === "tag:" + name) state.scope = "all";
      if (state.tagFilter === name) state.tagFilter = "";
      renderAll();
    },
  };

  function onSidebarClick(e) {
    const P = window.QM_PROJECTS;
    const moreBtn = e.target.closest("[data-more]");
    if (moreBtn) {
      e.stopPropagation();
      const key = moreBtn.dataset.more;
      if (key.startsWith("tag:")) P.projectMenu(moreBtn, key.slice(4), projectHooks);
      else P.builtinMenu(moreBtn, window.QM_TODO_SIDEBAR.scopeLabel(key));
      return;
    }
    if (e.target.closest("[data-act='new-project']")) {
      P.openDialog({}, projectHooks);
      return;
    }
    if (e.target.closest("[data-act='group']")) {
      state.groupOpen = !state.groupOpen;
      renderSidebar();
      return;
    }
    const row = e.target.closest("[data-scope]");
    if (row && row.dataset.scope !== state.scope) {
      setScope(row.dataset.scope);
      resetPaging();
      // The sidebar is drawn anew: the focus stays on the chosen row.
      UI().keepFocus(renderAll);
    }
  }

  // ---- work area events ----

  function setting(key) {
    const S = window.QM_SETTINGS;
    const v = S && typeof S.getOne === "function" ? S.getOne(key) : undefined;
    return v === undefined ? true : !!v;
  }

  function quickAdd() {
    const input = view.body.querySelector("#q-add");
    const text = input.value.trim();
    if (!text) {
      window.QM_TODO_EDITOR.open(null, null);
      return;
    }
    // Cleared first: a repeated Enter finds nothing to add.
    input.value = "";
    let title = text;
    let date = "";
    let time = "";
    let hit = null;
    if (setting("nlpTime") && window.QM_NLP) {
      hit = window.QM_NLP.parse(text);
      if (hit) {
        date = hit.date || "";
        time = hit.time || "";
        if (setting("nlpStrip") && hit.title) title = hit.title;
      }
    }
    if (!date && state.scope === "today") date = UI().todayStr();
    if (!date && (state.view === "day" || state.view === "week")) date = state.anchor;
    const tag = state.scope.startsWith("tag:") ? state.scope.slice(4) : state.tagFilter;
    window.QM_ACTIONS.addTodo({ title, date, time, tag });
    const again = bodyShown() && view.body.querySelector("#q-add");
    if (again) again.focus();
    UI().toast(hit ? "已添加：" + date + (time ? " " + time : "") : "已添加");
  }

  // A checked card moves to the completed section: the focus follows it while it is shown there,
  // else goes to the card that took its place.
  function toggle(id) {
    const t = window.QM_TODO_EDITOR.find(id);
    if (!t) return;
    const becomesDone = !t.done;
    const { body } = view;
    const hadFocus = !!(document.activeElement && document.activeElement.closest && document.activeElement.closest(".todo-card"));
    const around = LIST().neighbours(body, t.id);
    window.QM_ACTIONS.toggleTodo(t.id);
    if (hadFocus && bodyShown()) LIST().focusCard(body, [t.id, ...around], "toggle");
    if (becomesDone && window.QM_SETTINGS && typeof window.QM_SETTINGS.trigger === "function") window.QM_SETTINGS.trigger("done");
  }

  // Controls the redraw replaces (view buttons, sort and tag pills, the navigator) keep the focus
  // on their successor; a closed search box hands it to the search button.
  function onBodyClick(e) {
    const act = e.target.closest("[data-act]");
    const a = act ? act.dataset.act : "";
    UI().keepFocus(() => handleBodyClick(e, act, a), () => view.body.querySelector("[data-act='search']"));
  }

  function handleBodyClick(e, act, a) {
    const card = e.target.closest(".todo-card");
    if (a === "toggle" && card) return toggle(card.dataset.id);
    // The editor comes back to the card it was opened from (or to that card drawn anew).
    if ((a === "edit" || !a) && card) return window.QM_TODO_EDITOR.open(card.dataset.id, null, { opener: a ? act : card });
    switch (a) {
      case "add": return quickAdd();
      case "view": {
        const v = act.dataset.view;
        if (v === state.view) return;
        state.view = v;
        state.anchor = v === "all" ? null : UI().todayStr();
        break;
      }
      case "prev":
      case "next":
        state.anchor = window.QM_TASKS.shiftAnchor(state.view, state.anchor, a === "prev" ? -1 : 1);
        break;
      case "search":
        if (state.keyword) {
          state.keyword = "";
          state.searchOpen = false;
        } else state.searchOpen = !state.searchOpen;
        break;
      case "search-clear":
        state.keyword = "";
        state.searchOpen = false;
        break;
      case "sort": return openSortMenu(act);
      case "tags": return openTagMenu(act);
      case "done-toggle":
        state.doneOpen = !state.doneOpen;
        return renderLists();
      case "more":
      case "more-done":
        return showMore(a);
      default: return;
    }
    resetPaging();
    renderAll();
    if (a === "search" && state.searchOpen) view.body.querySelector(".todo-search-input").focus();
  }

  function onBodyKey(e) {
    if (e.target.id === "q-add") {
      // An input method's Enter confirms its composition; it is not a request to add.
      if (e.key !== "Enter" || e.isComposing || e.keyCode === 229) return;
      e.preventDefault();
      quickAdd();
      return;
    }
    const card = e.target.classList && e.target.classList.contains("todo-card") ? e.target : null;
    if (card && (e.key === "Enter" || e.key === " ")) {
      e.preventDefault();
      window.QM_TODO_EDITOR.open(card.dataset.id, null, { opener: card });
    }
  }

  function onSearch(e) {
    if (!e.target.classList || !e.target.classList.contains("todo-search-input")) return;
    if (e.type === "input" && e.isComposing) return;
    state.keyword = e.target.value;
    resetPaging();
    if (!state.keyword) {
      state.searchOpen = false;
      renderAll();
      return;
    }
    renderLists();
  }

  function openSortMenu(anchor) {
    const SORTS = window.QM_TASKS.SORTS;
    window.QM_DD.open(anchor, SORTS.map(([key, label]) => ({ key, label, active: key === state.sort })), {
      align: "right",
      onPick(key) {
        const row = SORTS.find((s) => s[0] === key);
        if (!row) return;
        state.sort = key;
        resetPaging();
        renderAll();
        UI().toast(row[1]);
      },
    });
  }

  function openTagMenu(anchor) {
    const names = window.QM_PROJECTS.names();
    const items = [{ key: "all", label: "全部标签", active: !state.tagFilter }]
      .concat(names.map((n, i) => ({ key: "p" + i, label: n, active: n === state.tagFilter })));
    window.QM_DD.open(anchor, items, {
      align: "right",
      onPick(key) {
        state.tagFilter = key === "all" ? "" : names[Number(key.slice(1))] || "";
        resetPaging();
        renderAll();
      },
    });
  }

  // ---- module ----

  QM_REGISTRY.attach("todo", {
    mount(body, api) {
      const v = mountOf(api);
      const { scope } = api;
      v.body = body;
      if (!state.anchor) state.anchor = UI().todayStr();
      body.innerHTML = LIST().skeleton();
      scope.on(body, "click", onBodyClick);
      scope.on(body, "keydown", onBodyKey);
      scope.on(body, "input", onSearch);
      scope.on(body, "compositionend", onSearch);
      scope.own(window.QM_STORE.subscribe(() => {
        renderLists();
        renderSidebar();
      }));
      renderAll();
    },
    mountSidebar(side, api) {
      const v = mountOf(api);
      v.side = side;
      api.scope.on(side, "click", onSidebarClick);
      renderSidebar();
    },
    // Everything the list shows follows the store; the rest is drawn again here.
    refresh: renderAll,
    open() {
      if (window.QM_SHELL) window.QM_SHELL.go("todo");
    },
    edit(id) {
      return window.QM_TODO_EDITOR.open(String(id));
    },
    create(draft) {
      const d = draft && typeof draft === "object" ? draft : {};
      const pick = {};
      for (const k of ["date", "time", "q", "tag"]) if (d[k] !== undefined) pick[k] = d[k];
      return window.QM_TODO_EDITOR.open(null, pick);
    },
    // The view state, for the floating ball and for tests.
    state,
  });
  window.QM_TODO_SCOPE = { key: "all", label: "智能清单", count: 0 };
})();
