/* The task list (module `todo`): smart lists and projects in the sidebar, a toolbar with view
 * tabs, period navigator, search, sort and tag filter, the quick-add box, the task cards, the
 * completed section and the task editor.
 *
 * Speed with many tasks: values derived from a task (due moment, canonical day, search text)
 * are cached per task object, which the actions never mutate; the sorted list is cached per
 * stored list and sort mode; only the first cards of the visible list are put into the page and
 * more follow as the user scrolls; a redraw replaces only the cards whose markup changed. A search
 * keystroke redraws the lists only, never the inputs. */
(function () {
  "use strict";

  const PAGE = 60;
  const SORTS = [
    ["manual", "手动排序"], ["time", "时间排序"], ["title", "标题排序"], ["list", "清单排序"], ["priority", "优先级排序"],
  ];
  const PRIORITIES = [
    { q: 0, label: "未分类", color: "" },
    { q: 1, label: "重要且紧急（马上做）", color: "#EF4444" },
    { q: 2, label: "重要不紧急（计划做）", color: "#F59E0B" },
    { q: 3, label: "紧急不重要（委托做）", color: "#10B981" },
    { q: 4, label: "不重要不紧急（少做）", color: "#3B82F6" },
  ];
  const VIEWS = [["all", "全部"], ["day", "日"], ["week", "周"], ["month", "月"]];
  const STEP = {
    day: ["前一天", "后一天"], week: ["上一周", "下一周"], month: ["上个月", "下个月"],
  };
  const BUILTIN = { all: ["智能清单", "layers"], inbox: ["任务箱", "inbox"], today: ["今天要做的事", "clock"] };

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

  let body = null;
  let side = null;
  let unsubscribe = null;
  let observer = null;

  const UI = () => window.QM_UI;
  const esc = (s) => window.QM_UI.esc(s);
  const str = (v) => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));

  /** Priority quadrant 1–4, or 0 for none (absent, 0 or anything else). */
  function quadrant(v) {
    const q = Number(v);
    return Number.isInteger(q) && q >= 1 && q <= 4 ? q : 0;
  }

  // ---- derived task values, cached per record object ----

  const derived = new WeakMap();

  function info(t) {
    let d = derived.get(t);
    if (d) return d;
    const U = UI();
    const date = typeof t.date === "string" ? U.parseDate(t.date) : null;
    const clock = date && typeof t.time === "string" ? U.parseClock(t.time) : null;
    const day = date ? U.fmtDate(date) : "";
    let due = null;
    let hm = "";
    if (clock) {
      const at = new Date(date.getFullYear(), date.getMonth(), date.getDate(), clock.h, clock.m);
      due = at.getTime();
      hm = U.fmtClock(at);
    }
    const project = str(t.tag).trim();
    d = {
      day, // canonical "YYYY-MM-DD" of a valid date, else ""
      due, // ms of date + time, or null
      hm,
      project,
      q: quadrant(t.q),
      created: Number(t.created) || 0,
      hay: (str(t.title) + "\n" + str(t.note) + "\n" + str(t.tag)).toLowerCase(),
    };
    derived.set(t, d);
    return d;
  }

  function dueLabel(d) {
    const U = UI();
    if (d.due !== null) return U.futureDateShort(new Date(d.due)) + " " + d.hm;
    if (d.day) return U.futureDateShort(U.parseDate(d.day));
    return "";
  }

  function isOverdue(t, d, now, today) {
    if (t.done) return false;
    if (d.due !== null) return d.due < now;
    return !!d.day && d.day < today;
  }

  // ---- dates of the view ----

  const toDate = (s) => UI().parseDate(s);
  const addDays = (date, n) => new Date(date.getFullYear(), date.getMonth(), date.getDate() + n);

  /** [first, last] day strings of the shown period, or null in the `all` view. */
  function period() {
    if (state.view === "all" || !state.anchor) return null;
    const U = UI();
    const a = toDate(state.anchor);
    if (state.view === "day") return [state.anchor, state.anchor];
    if (state.view === "week") {
      const start = addDays(a, -a.getDay());
      return [U.fmtDate(start), U.fmtDate(addDays(start, 6))];
    }
    return [U.fmtDate(new Date(a.getFullYear(), a.getMonth(), 1)), U.fmtDate(new Date(a.getFullYear(), a.getMonth() + 1, 0))];
  }

  function navText() {
    const U = UI();
    const a = toDate(state.anchor);
    if (state.view === "day") return U.futureDateLabel(a);
    if (state.view === "week") {
      const start = addDays(a, -a.getDay());
      const end = addDays(start, 6);
      const tail = start.getFullYear() === end.getFullYear() ? U.pad2(end.getMonth() + 1) + "." + U.pad2(end.getDate()) : U.dotDate(end);
      return U.dotDate(start) + " — " + tail;
    }
    return a.getFullYear() + " 年 " + (a.getMonth() + 1) + " 月";
  }

  function step(dir) {
    const a = toDate(state.anchor);
    let next;
    if (state.view === "day") next = addDays(a, dir);
    else if (state.view === "week") next = addDays(a, 7 * dir);
    else next = new Date(a.getFullYear(), a.getMonth() + dir, 1);
    state.anchor = UI().fmtDate(next);
  }

  // ---- the lists ----

  function todos() {
    const list = window.QM_STORE.field("todos");
    return Array.isArray(list) ? list.filter((t) => t && typeof t === "object" && t.id) : [];
  }

  let collator = null;
  const zh = () => collator || (collator = new Intl.Collator("zh"));

  // The sorted list depends only on the stored list and the sort mode: keep it between
  // keystrokes, period moves and scope changes.
  let sortCache = { src: null, mode: "", list: [] };

  function sortedTasks() {
    const src = window.QM_STORE.field("todos");
    if (sortCache.src === src && sortCache.mode === state.sort) return sortCache.list;
    const list = todos();
    let cmp;
    const byCreated = (x, y) => y.d.created - x.d.created;
    if (state.sort === "time") {
      cmp = (x, y) => {
        if (x.d.due !== null && y.d.due !== null) return x.d.due - y.d.due;
        if (x.d.due !== null) return -1;
        if (y.d.due !== null) return 1;
        const a = x.d.day || "9999";
        const b = y.d.day || "9999";
        return a < b ? -1 : a > b ? 1 : 0;
      };
    } else if (state.sort === "title") {
      const c = zh();
      cmp = (x, y) => c.compare(x.title, y.title);
    } else if (state.sort === "list") {
      const c = zh();
      cmp = (x, y) => c.compare(x.d.project, y.d.project) || byCreated(x, y);
    } else if (state.sort === "priority") {
      cmp = (x, y) => (x.d.q || 9) - (y.d.q || 9) || byCreated(x, y);
    } else {
      cmp = byCreated;
    }
    const rows = list.map((t) => ({ t, d: info(t), title: str(t.title) }));
    rows.sort(cmp); // stable: ties keep the stored order
    sortCache = { src, mode: state.sort, list: rows.map((r) => r.t) };
    return sortCache.list;
  }

  /** Period, keyword and tag filter: the conditions shared by the main list and the done list. */
  function sharedFilter() {
    const p = period();
    const kw = state.keyword.toLowerCase();
    const tag = state.tagFilter;
    return (d) => {
      if (p && (!d.day || d.day < p[0] || d.day > p[1])) return false;
      if (kw && !d.hay.includes(kw)) return false;
      return !(tag && d.project !== tag);
    };
  }

  function scopeFilter(today) {
    const s = state.scope;
    if (s === "inbox") return (t, d) => !d.project;
    if (s === "today") return (t) => t.date === today;
    if (s.startsWith("tag:")) {
      const name = s.slice(4);
      return (t, d) => d.project === name;
    }
    return () => true;
  }

  function visibleTasks(today) {
    const shared = sharedFilter();
    const scope = scopeFilter(today || UI().todayStr());
    return sortedTasks().filter((t) => {
      if (t.done) return false;
      const d = info(t);
      return scope(t, d) && shared(d);
    });
  }

  function doneTasks() {
    const shared = sharedFilter();
    const at = (t) => Number(t.doneAt) || info(t).created;
    return todos().filter((t) => t.done && shared(info(t))).sort((a, b) => at(b) - at(a));
  }

  function counts(today) {
    const c = { all: 0, inbox: 0, today: 0, tags: new Map() };
    for (const t of todos()) {
      if (t.done) continue;
      const d = info(t);
      c.all++;
      if (!d.project) c.inbox++;
      else c.tags.set(d.project, (c.tags.get(d.project) || 0) + 1);
      if (t.date === today) c.today++;
    }
    return c;
  }

  function scopeLabel() {
    if (state.scope.startsWith("tag:")) return state.scope.slice(4);
    return (BUILTIN[state.scope] || BUILTIN.all)[0];
  }

  // ---- rendering ----

  function cardHtml(t, now, today) {
    const U = UI();
    const d = info(t);
    const label = dueLabel(d);
    const late = isOverdue(t, d, now, today);
    const pr = PRIORITIES[d.q];
    const note = str(t.note).trim();
    return `<div class="todo-card${t.done ? " done" : ""}" data-id="${esc(t.id)}" tabindex="0">
      <button type="button" class="todo-check" data-act="toggle" title="切换完成">${U.icon(t.done ? "checkCircle" : "circle", 22)}</button>
      <div class="todo-card-main">
        <div class="todo-card-title">${d.q ? `<i class="todo-dot" style="background:${pr.color}" title="${esc(pr.label)}"></i>` : ""}<span>${esc(t.title)}</span></div>
        ${note ? `<div class="todo-card-note">${esc(note)}</div>` : ""}
      </div>
      <div class="todo-card-meta">
        ${d.project ? `<span class="todo-chip" title="${esc(d.project)}">${esc(d.project)}</span>` : ""}
        <button type="button" class="todo-plus" data-act="edit" title="编辑属性">${U.icon("plus", 16)}</button>
        ${label ? `<span class="todo-due${late ? " overdue" : ""}">${esc(label)}</span>` : ""}
      </div>
    </div>`;
  }

  function moreHtml(left, act) {
    return left > 0 ? `<button type="button" class="todo-more-btn" data-act="${act}">显示更多（还有 ${left} 条）</button>` : "";
  }

  function emptyHtml() {
    const U = UI();
    const title = state.view === "day" ? "这一天还没有安排" : state.view === "all" ? "这里还没有任务" : "这个时间段还没有安排";
    const sub = state.view === "all" ? "在上面输入框敲一句，回车就记下了" : "换个日期，或在上面输入框新建一条";
    return U.empty(title, sub, "list");
  }

  /** The parts that follow the data and the filters: heading, cards, completed section. The
   * sidebar's counts ignore keyword and period, so a keystroke leaves it alone. */
  function renderLists() {
    if (!body || !body.isConnected) return;
    const U = UI();
    const today = U.todayStr();
    const now = Date.now();
    const list = visibleTasks(today);
    window.QM_TODO_SCOPE = { key: state.scope, label: scopeLabel(), count: list.length };

    body.querySelector(".todo-title").textContent = scopeLabel();
    body.querySelector(".todo-count").textContent = String(list.length);

    const listBox = body.querySelector(".todo-list");
    if (!list.length) listBox.innerHTML = emptyHtml();
    else patchCards(listBox, list.slice(0, state.shown), now, today, moreHtml(list.length - state.shown, "more"));

    const done = doneTasks();
    const doneBox = body.querySelector(".todo-done");
    if (!done.length) doneBox.innerHTML = "";
    else {
      if (!doneBox.firstElementChild) {
        doneBox.innerHTML = `<button type="button" class="todo-done-bar" data-act="done-toggle"><span></span>${U.icon("chevronRight", 16)}</button><div class="todo-done-list"></div>`;
      }
      const bar = doneBox.querySelector(".todo-done-bar");
      bar.classList.toggle("open", state.doneOpen);
      bar.querySelector("span").textContent = `已经完成(${done.length})`;
      const doneList = doneBox.querySelector(".todo-done-list");
      doneList.hidden = !state.doneOpen;
      if (!state.doneOpen) doneList.innerHTML = "";
      else patchCards(doneList, done.slice(0, state.doneShown), now, today, moreHtml(done.length - state.doneShown, "more-done"));
    }
    watchMore();
  }

  /** Puts the cards of `tasks` into `box` in order, keeping every card whose markup is unchanged
   * (so a completion or a quick add touches two nodes, not the whole page), then the tail. */
  function patchCards(box, tasks, now, today, tail) {
    const keep = new Map();
    for (let n = box.firstElementChild; n; n = n.nextElementSibling) if (n.__qmHtml) keep.set(n.dataset.id, n);
    const tpl = box.ownerDocument.createElement("template");
    let ref = box.firstChild;
    for (const t of tasks) {
      const html = cardHtml(t, now, today);
      let node = keep.get(String(t.id));
      if (node && node.__qmHtml === html) keep.delete(String(t.id));
      else {
        tpl.innerHTML = html;
        node = tpl.content.firstElementChild;
        node.__qmHtml = html;
      }
      if (node === ref) ref = ref.nextSibling;
      else box.insertBefore(node, ref);
    }
    // Everything from `ref` on is left over from the previous render.
    while (ref) {
      const next = ref.nextSibling;
      ref.remove();
      ref = next;
    }
    if (tail) box.insertAdjacentHTML("beforeend", tail);
  }

  // Cards beyond the first page appear when the "more" button scrolls into view (or is clicked).
  function watchMore() {
    if (observer) observer.disconnect();
    if (typeof window.IntersectionObserver !== "function") return;
    const btns = body.querySelectorAll(".todo-more-btn");
    if (!btns.length) return;
    observer = new window.IntersectionObserver((entries) => {
      const hit = entries.find((e) => e.isIntersecting);
      if (hit) showMore(hit.target.dataset.act);
    }, { rootMargin: "400px" });
    btns.forEach((b) => observer.observe(b));
  }

  function showMore(act) {
    if (act === "more-done") state.doneShown += PAGE;
    else state.shown += PAGE;
    renderLists();
  }

  function renderToolbar() {
    const U = UI();
    const tb = body.querySelector(".todo-toolbar");
    const tabs = VIEWS.map(([v, label]) =>
      `<button type="button" class="todo-tab${state.view === v ? " on" : ""}" data-act="view" data-view="${v}" role="tab" aria-selected="${state.view === v}">${label}</button>`).join("");
    const nav = state.view === "all" ? ""
      : `<div class="todo-nav">
          <button type="button" class="todo-icon-btn" data-act="prev" title="${STEP[state.view][0]}">${U.icon("chevronLeft", 16)}</button>
          <span class="todo-nav-text">${esc(navText())}</span>
          <button type="button" class="todo-icon-btn" data-act="next" title="${STEP[state.view][1]}">${U.icon("chevronRight", 16)}</button>
        </div>`;
    const sortLabel = SORTS.find((s) => s[0] === state.sort)[1];
    const search = state.searchOpen
      ? `<div class="todo-search">${U.icon("search", 14)}<input type="text" class="todo-search-input" placeholder="搜索任务" value="${esc(state.keyword)}">
          <button type="button" class="todo-icon-btn" data-act="search-clear" title="清空">${U.icon("close", 14)}</button></div>`
      : "";
    tb.innerHTML = `<div class="todo-tabs" role="tablist">${tabs}</div>${nav}
      <div class="todo-tools">${search}
        <button type="button" class="todo-icon-btn${state.searchOpen ? " on" : ""}" data-act="search" title="搜索">${U.icon("search", 16)}</button>
        <div class="dd-wrap"><button type="button" class="todo-pill" data-act="sort">${U.icon("sort", 14)}<span>${sortLabel}</span></button></div>
        <div class="dd-wrap"><button type="button" class="todo-pill${state.tagFilter ? " on" : ""}" data-act="tags">${U.icon("tag", 14)}<span>${esc(state.tagFilter || "标签")}</span></button></div>
      </div>`;
    const input = tb.querySelector(".todo-search-input");
    if (input) bindSearch(input);
  }

  function renderAll() {
    if (!body || !body.isConnected) return;
    renderToolbar();
    renderLists();
    renderSidebar();
  }

  function onStoreChange() {
    renderLists();
    renderSidebar();
  }

  function resetPaging() {
    state.shown = PAGE;
    state.doneShown = PAGE;
  }

  function skeleton() {
    const U = UI();
    body.innerHTML = `<div class="todo-view">
      <div class="todo-head"><h2 class="todo-title"></h2><span class="todo-count"></span></div>
      <div class="todo-toolbar"></div>
      <div class="todo-add">
        <input id="q-add" type="text" autocomplete="off" placeholder="添加任务，如「明天下午3点开会」，回车保存">
        <button type="button" class="todo-send" data-act="add" title="添加">${U.icon("plane", 18)}</button>
      </div>
      <div class="todo-list"></div>
      <div class="todo-done"></div>
    </div>`;
    const add = body.querySelector("#q-add");
    add.addEventListener("keydown", (e) => {
      // An input method's Enter confirms its composition; it is not a request to add.
      if (e.key !== "Enter" || e.isComposing || e.keyCode === 229) return;
      e.preventDefault();
      quickAdd();
    });
    // Named handlers: mounting into the same element again does not add them twice.
    body.addEventListener("click", onBodyClick);
    body.addEventListener("keydown", onBodyKey);
  }

  function onBodyKey(e) {
    const card = e.target.classList && e.target.classList.contains("todo-card") ? e.target : null;
    if (card && (e.key === "Enter" || e.key === " ")) {
      e.preventDefault();
      openEditor(card.dataset.id);
    }
  }

  function bindSearch(input) {
    const apply = () => {
      state.keyword = input.value;
      resetPaging();
      if (!state.keyword) {
        state.searchOpen = false;
        renderAll();
        return;
      }
      renderLists();
    };
    input.addEventListener("input", (e) => {
      if (!e.isComposing) apply();
    });
    input.addEventListener("compositionend", apply);
  }

  // ---- sidebar ----

  function renderSidebar(today) {
    if (!side || !side.isConnected) return;
    const U = UI();
    const P = window.QM_PROJECTS;
    const c = counts(today || U.todayStr());
    const more = (key) => `<button type="button" class="todo-side-more" data-more="${esc(key)}" title="更多">···</button>`;
    const builtin = ["all", "inbox", "today"].map((key) => {
      const [name, ic] = BUILTIN[key];
      return `<div class="todo-side-row${state.scope === key ? " on" : ""}" data-scope="${key}" role="button" tabindex="0">
        ${U.icon(ic, 18)}<span class="todo-side-name">${name}(${c[key]})</span>${more(key)}</div>`;
    }).join("");
    const projects = state.groupOpen ? P.rows().map(({ name, depth }) => {
      const st = P.styleOf(name);
      const color = P.colorOf(st);
      const members = P.membersOf(st).length;
      const badge = members ? `<span class="todo-share" title="${members} 位协作者">${U.icon("users", 12)}共享</span>` : "";
      return `<div class="todo-side-row pj${depth ? " sub" : ""}${state.scope === "tag:" + name ? " on" : ""}" data-scope="${esc("tag:" + name)}" role="button" tabindex="0">
        <span class="todo-side-ic"${color ? ` style="color:${esc(color)}"` : ""}>${U.icon(P.iconOf(st), 18)}</span>
        <span class="todo-side-name" title="${esc(name)}">${esc(name)}(${c.tags.get(name) || 0})</span>${badge}${more("tag:" + name)}</div>`;
    }).join("") : "";
    side.innerHTML = `<div class="todo-side">
      <div class="todo-side-group">${builtin}</div>
      <div class="todo-side-group">
        <button type="button" class="todo-side-head${state.groupOpen ? " open" : ""}" data-act="group"><span>我的项目</span>${U.icon("chevronDown", 14)}</button>
        <div class="todo-side-projects">${projects}</div>
        <button type="button" class="todo-side-new" data-act="new-project">${U.icon("plus", 16)}<span>新建项目</span></button>
      </div>
    </div>`;
  }

  const projectHooks = {
    created(name) {
      state.scope = "tag:" + name;
      resetPaging();
      rerender();
    },
    renamed(from, to) {
      if (state.scope === "tag:" + from) state.scope = "tag:" + to;
      if (state.tagFilter === from) state.tagFilter = to;
      rerender();
    },
    deleted(name) {
      if (state.scope === "tag:" + name) state.scope = "all";
      if (state.tagFilter === name) state.tagFilter = "";
      rerender();
    },
  };

  function rerender() {
    if (body && body.isConnected) renderAll();
    else renderSidebar();
  }

  function onSidebarClick(e) {
    const P = window.QM_PROJECTS;
    const moreBtn = e.target.closest("[data-more]");
    if (moreBtn) {
      e.stopPropagation();
      const key = moreBtn.dataset.more;
      if (key.startsWith("tag:")) P.projectMenu(moreBtn, key.slice(4), projectHooks);
      else P.builtinMenu(moreBtn, BUILTIN[key][0]);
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
      state.scope = row.dataset.scope;
      resetPaging();
      rerender();
    }
  }

  // ---- actions ----

  function setting(key) {
    const S = window.QM_SETTINGS;
    const v = S && typeof S.getOne === "function" ? S.getOne(key) : undefined;
    return v === undefined ? true : !!v;
  }

  function quickAdd() {
    const input = body.querySelector("#q-add");
    const text = input.value.trim();
    if (!text) {
      openEditor(null, null);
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
    const again = body && body.querySelector("#q-add");
    if (again) again.focus();
    UI().toast(hit ? "已添加：" + date + (time ? " " + time : "") : "已添加");
  }

  // Card ids come back from the markup as text; records from other clients may hold other types.
  const byId = (id) => todos().find((x) => String(x.id) === String(id));

  function toggle(id) {
    const t = byId(id);
    if (!t) return;
    const becomesDone = !t.done;
    window.QM_ACTIONS.toggleTodo(t.id);
    if (becomesDone && window.QM_SETTINGS && typeof window.QM_SETTINGS.trigger === "function") window.QM_SETTINGS.trigger("done");
  }

  function onBodyClick(e) {
    const act = e.target.closest("[data-act]");
    const a = act ? act.dataset.act : "";
    const card = e.target.closest(".todo-card");
    if (a === "toggle" && card) return toggle(card.dataset.id);
    if (a === "edit" && card) return openEditor(card.dataset.id);
    if (!a && card) return openEditor(card.dataset.id);
    switch (a) {
      case "add": return quickAdd();
      case "view": {
        const v = act.dataset.view;
        if (v === state.view) return;
        state.view = v;
        state.anchor = v === "all" ? null : UI().todayStr();
        break;
      }
      case "prev": step(-1); break;
      case "next": step(1); break;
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
    if (a === "search" && state.searchOpen) body.querySelector(".todo-search-input").focus();
  }

  function openSortMenu(anchor) {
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

  // ---- task editor ----

  function canonDate(s) {
    const d = typeof s === "string" ? UI().parseDate(s) : null;
    return d ? UI().fmtDate(d) : "";
  }

  function canonClock(s) {
    const c = typeof s === "string" ? UI().parseClock(s) : null;
    return c ? UI().pad2(c.h) + ":" + UI().pad2(c.m) : "";
  }

  function dateGrid(month, chosen) {
    const U = UI();
    const first = new Date(month.getFullYear(), month.getMonth(), 1);
    const start = addDays(first, -first.getDay());
    const today = U.todayStr();
    let cells = "";
    for (let i = 0; i < 42; i++) {
      const day = addDays(start, i);
      const key = U.fmtDate(day);
      const cls = ["te-day"];
      if (day.getMonth() !== month.getMonth()) cls.push("dim");
      if (key === chosen) cls.push("on");
      if (key === today) cls.push("today");
      cells += `<button type="button" class="${cls.join(" ")}" data-day="${key}">${day.getDate()}</button>`;
    }
    const head = ["日", "一", "二", "三", "四", "五", "六"].map((w) => `<span>${w}</span>`).join("");
    return `<div class="te-cal-head">
        <button type="button" class="todo-icon-btn" data-month="-1" title="上个月">${U.icon("chevronLeft", 14)}</button>
        <span class="te-cal-title">${month.getFullYear()}.${U.pad2(month.getMonth() + 1)}</span>
        <button type="button" class="todo-icon-btn" data-month="1" title="下个月">${U.icon("chevronRight", 14)}</button>
      </div><div class="te-cal-week">${head}</div><div class="te-cal-grid">${cells}</div>`;
  }

  /** Opens the editor for a task id (or record), or a new task from an optional draft. */
  function openEditor(idOrTask, draft) {
    const U = UI();
    const task = typeof idOrTask === "string" ? byId(idOrTask) : idOrTask;
    if (typeof idOrTask === "string" && !task) {
      U.toast("这条任务已经不在了");
      return null;
    }
    const src = task || draft || {};
    const f = { date: canonDate(src.date), time: canonClock(src.time), q: quadrant(src.q) };
    const tagOptions = window.QM_PROJECTS.names().map((n) => `<option value="${esc(n)}"></option>`).join("");
    const html = `<div class="te-form">
      <label class="te-field"><span>要做什么</span><input class="te-title" type="text" placeholder="任务名" value="${esc(task ? task.title : "")}"></label>
      <div class="te-row">
        <div class="te-field"><span>日期</span><div class="dd-wrap"><button type="button" class="te-pick" data-pop="date"></button></div></div>
        <div class="te-field"><span>时刻</span><div class="dd-wrap"><button type="button" class="te-pick" data-pop="time"></button></div></div>
      </div>
      <div class="te-row">
        <label class="te-field"><span>标签</span><input class="te-tag" type="text" list="te-tag-options" placeholder="不填就是默认" value="${esc(str(src.tag))}"><datalist id="te-tag-options">${tagOptions}</datalist></label>
        <div class="te-field"><span>优先级（四象限）</span><div class="dd-wrap"><button type="button" class="te-pick" data-pop="q"></button></div></div>
      </div>
      <label class="te-field"><span>备注</span><textarea class="te-note" rows="3" placeholder="补充说明，可换行">${esc(task ? str(task.note) : "")}</textarea></label>
      ${task ? `<p class="te-hint">提醒、重复、子任务、协作成员、配图等本批暂未在桌面端提供，保存时会原样保留。</p>
        <button type="button" class="te-delete">${U.icon("trash", 14)}删除这条任务</button>` : ""}
    </div>`;

    let node = null;
    const paint = () => {
      const pr = PRIORITIES[f.q];
      node.querySelector("[data-pop='date']").innerHTML = f.date ? esc(f.date) : `<span class="te-ph">选择日期</span>`;
      node.querySelector("[data-pop='time']").innerHTML = f.time ? esc(f.time) : `<span class="te-ph">选择时刻</span>`;
      node.querySelector("[data-pop='q']").innerHTML = (pr.color ? `<i class="todo-dot" style="background:${pr.color}"></i>` : "") + esc(pr.label);
    };

    const openDate = (btn) => {
      let month = f.date ? U.parseDate(f.date) : new Date();
      month = new Date(month.getFullYear(), month.getMonth(), 1);
      window.QM_DD.openPanel(btn, {
        cls: "te-pop te-cal",
        align: "left",
        html: `<div class="te-cal-body">${dateGrid(month, f.date)}</div>`,
        onReady(el) {
          el.addEventListener("click", (e) => {
            const mv = e.target.closest("[data-month]");
            const day = e.target.closest("[data-day]");
            if (mv) {
              month = new Date(month.getFullYear(), month.getMonth() + Number(mv.dataset.month), 1);
              el.querySelector(".te-cal-body").innerHTML = dateGrid(month, f.date);
            } else if (day) {
              f.date = day.dataset.day;
              window.QM_DD.closeAll();
              paint();
            }
          });
        },
      });
    };

    const openTime = (btn) => {
      let rows = `<button type="button" class="te-slot te-clear" data-time="">清除时刻</button>`;
      for (let i = 0; i < 48; i++) {
        const v = U.pad2(Math.floor(i / 2)) + ":" + (i % 2 ? "30" : "00");
        rows += `<button type="button" class="te-slot${v === f.time ? " on" : ""}" data-time="${v}">${v}</button>`;
      }
      window.QM_DD.openPanel(btn, {
        cls: "te-pop te-times",
        align: "left",
        html: rows,
        onReady(el) {
          const on = el.querySelector(".te-slot.on");
          if (on) el.scrollTop = Math.max(0, on.offsetTop - 60);
          el.addEventListener("click", (e) => {
            const slot = e.target.closest("[data-time]");
            if (!slot) return;
            f.time = slot.dataset.time;
            // A time without a date would leave the task unscheduled.
            if (f.time && !f.date) f.date = U.todayStr();
            window.QM_DD.closeAll();
            paint();
          });
        },
      });
    };

    const openPriority = (btn) => {
      const rows = PRIORITIES.map((p) =>
        `<button type="button" class="te-prio${p.q === f.q ? " on" : ""}" data-q="${p.q}"><i class="todo-dot"${p.color ? ` style="background:${p.color}"` : ""}></i>${esc(p.label)}</button>`).join("");
      window.QM_DD.openPanel(btn, {
        cls: "te-pop te-prios",
        align: "left",
        html: rows,
        onReady(el) {
          el.addEventListener("click", (e) => {
            const row = e.target.closest("[data-q]");
            if (!row) return;
            f.q = Number(row.dataset.q);
            window.QM_DD.closeAll();
            paint();
          });
        },
      });
    };

    const handle = U.openModal({
      title: task ? "编辑任务" : "新建任务",
      okLabel: "保存",
      width: "560px",
      cls: "todo-editor",
      bodyHtml: html,
      onReady(el, close) {
        node = el;
        paint();
        el.addEventListener("click", (e) => {
          const pick = e.target.closest("[data-pop]");
          if (pick) {
            const kind = pick.dataset.pop;
            if (kind === "date") openDate(pick);
            else if (kind === "time") openTime(pick);
            else openPriority(pick);
            return;
          }
          if (e.target.closest(".te-delete")) {
            if (window.QM_DD.isOpen()) window.QM_DD.closeAll();
            (close || handle.close)();
            confirmDelete(task);
          }
        });
      },
      onOk(el) {
        const title = el.querySelector(".te-title").value.trim();
        if (!title) {
          U.toast("先写点什么吧");
          return false;
        }
        const patch = {
          title,
          date: f.date,
          time: f.time,
          tag: el.querySelector(".te-tag").value.trim(),
          note: el.querySelector(".te-note").value.trim(),
        };
        if (window.QM_DD.isOpen()) window.QM_DD.closeAll();
        if (task) {
          patch.q = f.q || null; // 0 removes the key instead of storing it
          window.QM_ACTIONS.updateTodo(task.id, patch);
          U.toast("已保存");
        } else {
          if (f.q) patch.q = f.q;
          window.QM_ACTIONS.addTodo(patch);
          U.toast("已创建");
        }
        return true;
      },
      onCancel() {
        if (window.QM_DD.isOpen()) window.QM_DD.closeAll();
      },
    });
    return handle;
  }

  async function confirmDelete(task) {
    const U = UI();
    const ok = await U.confirm({
      title: "删除任务",
      body: "「" + str(task.title) + "」会先进回收站，30 天内可以恢复。",
      okLabel: "删除",
      danger: true,
    });
    if (!ok) return;
    window.QM_ACTIONS.deleteTodo(task.id);
    U.toast("已删除");
  }

  // ---- module ----

  const todoModule = {
    id: "todo",
    name: "清单",
    icon: "list",
    mount(el) {
      if (unsubscribe) unsubscribe();
      body = el;
      if (!state.anchor) state.anchor = UI().todayStr();
      skeleton();
      unsubscribe = window.QM_STORE.subscribe(onStoreChange);
      renderAll();
    },
    mountSidebar(el) {
      side = el;
      if (!el.dataset.todoBound) {
        el.dataset.todoBound = "1";
        el.addEventListener("click", onSidebarClick);
        el.addEventListener("keydown", (e) => {
          if ((e.key === "Enter" || e.key === " ") && e.target.matches && e.target.matches(".todo-side-row")) {
            e.preventDefault();
            e.target.click();
          }
        });
      }
      renderSidebar();
    },
    unmount() {
      if (unsubscribe) unsubscribe();
      unsubscribe = null;
      if (observer) observer.disconnect();
      observer = null;
      body = null;
    },
    open() {
      if (window.QM_SHELL) window.QM_SHELL.go("todo");
    },
    edit(id) {
      return openEditor(String(id));
    },
    create(draft) {
      const d = draft && typeof draft === "object" ? draft : {};
      const pick = {};
      for (const k of ["date", "time", "q", "tag"]) if (d[k] !== undefined) pick[k] = d[k];
      return openEditor(null, pick);
    },
    // The list rules, for the floating ball and for tests.
    state,
    visibleTasks,
    doneTasks,
    counts,
    dueLabel: (t) => dueLabel(info(t)),
    isOverdue: (t) => isOverdue(t, info(t), Date.now(), UI().todayStr()),
  };

  window.QM_MODULES = window.QM_MODULES || {};
  window.QM_MODULES.todo = todoModule;
  window.QM_TODO_SCOPE = { key: "all", label: "智能清单", count: 0 };
})();
