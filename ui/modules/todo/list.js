(function () {
  "use strict";
  // The task list's work area markup: the toolbar (view tabs, period navigator, search, sort and
  // tag buttons), the task cards and the empty state, and the patching that puts cards into the
  // page while keeping every card whose markup did not change.

  const VIEWS = [["all", "全部"], ["day", "日"], ["week", "周"], ["month", "月"]];
  const STEP = { day: ["前一天", "后一天"], week: ["上一周", "下一周"], month: ["上个月", "下个月"] };

  const U = () => window.QM_UI;
  const T = () => window.QM_TASKS;
  const html = (...a) => window.QM_UI.html(...a);
  const str = (v) => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));

  /** The navigator's text: "今天" or "3 月 5 日 周四"; "2026.03.01 — 03.07"; "2026 年 3 月". */
  function navText(view, anchor) {
    const ui = U();
    const a = ui.parseDate(anchor);
    if (!a) return "";
    if (view === "day") return ui.futureDateLabel(a);
    if (view === "week") {
      const [first, last] = T().period("week", anchor).map(ui.parseDate);
      const tail = first.getFullYear() === last.getFullYear() ? ui.pad2(last.getMonth() + 1) + "." + ui.pad2(last.getDate()) : ui.dotDate(last);
      return ui.dotDate(first) + " — " + tail;
    }
    return a.getFullYear() + " 年 " + (a.getMonth() + 1) + " 月";
  }

  /** The words of a priority that say it without its colour: "马上做" of "重要且紧急（马上做）". */
  function priorityWords(label) {
    const m = /（(.+)）/.exec(label);
    return m ? m[1] : label;
  }

  // A card is one focusable article (Enter opens the editor); its check button is a checkbox that
  // names the task, and overdue and priority are written, not only coloured.
  function card(t, now) {
    const ui = U();
    const d = T().info(t);
    const label = T().dueLabel(t);
    const pr = T().PRIORITIES[d.q];
    const note = str(t.note).trim();
    const title = str(t.title);
    const overdue = !!label && T().isOverdue(t, now);
    // What the card shows beside its title, read out with it when the card takes the focus.
    const said = [title, label && (overdue ? "已逾期，" : "") + label, d.q && priorityWords(pr.label), d.project, t.done && "已完成"];
    return html`<article class="todo-card${t.done ? " done" : ""}" data-id="${t.id}" tabindex="0" aria-label="${said.filter(Boolean).join("，")}">
      <button type="button" class="todo-check" data-act="toggle" title="切换完成" role="checkbox"
        aria-checked="${!!t.done}" aria-label="${"完成：" + title}">${ui.icon(t.done ? "checkCircle" : "circle", 22)}</button>
      <div class="todo-card-main">
        <div class="todo-card-title"><span>${title}</span></div>
        ${note && html`<div class="todo-card-note" title="${note}">${note}</div>`}
      </div>
      <div class="todo-card-meta">
        ${d.q ? html`<span class="todo-prio" title="${pr.label}">${window.QM_PICKERS.priorityDot(d.q)}${priorityWords(pr.label)}</span>` : ""}
        ${d.project && html`<span class="todo-chip" title="${d.project}">${d.project}</span>`}
        <button type="button" class="todo-plus" data-act="edit" title="编辑属性" aria-label="${"编辑属性：" + title}" aria-haspopup="dialog">${ui.icon("plus", 16)}</button>
        ${label && html`<span class="todo-due${overdue ? " overdue" : ""}">${overdue ? html`${ui.icon("alert", 12)}<span class="sr-only">已逾期，</span>` : ""}${label}</span>`}
      </div>
    </article>`;
  }

  function moreButton(left, act) {
    return left > 0 ? html`<button type="button" class="todo-more-btn" data-act="${act}">显示更多（还有 ${left} 条）</button>` : "";
  }

  function empty(view) {
    const title = view === "day" ? "这一天还没有安排" : view === "all" ? "这里还没有任务" : "这个时间段还没有安排";
    const sub = view === "all" ? "在上面输入框敲一句，回车就记下了" : "换个日期，或在上面输入框新建一条";
    return U().empty(title, sub, "list");
  }

  /** Puts the cards of `tasks` into `box` in order, keeping every card whose markup is unchanged
   * (so a completion or a quick add touches two nodes, not the whole list), then the tail. */
  function patch(box, tasks, now, tail) {
    const keep = new Map();
    for (let n = box.firstElementChild; n; n = n.nextElementSibling) if (n.__qmHtml) keep.set(n.dataset.id, n);
    const tpl = box.ownerDocument.createElement("template");
    let ref = box.firstChild;
    for (const t of tasks) {
      const markup = String(card(t, now));
      let node = keep.get(String(t.id));
      if (node && node.__qmHtml === markup) keep.delete(String(t.id));
      else {
        tpl.innerHTML = markup;
        node = tpl.content.firstElementChild;
        node.__qmHtml = markup;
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
    if (tail) box.insertAdjacentHTML("beforeend", String(tail));
  }

  /** state: the task list's view state (view, anchor, sort, tagFilter, keyword, searchOpen). */
  function toolbar(state) {
    const ui = U();
    const tabs = VIEWS.map(([v, label]) => html`<button type="button" class="todo-tab${state.view === v ? " on" : ""}"
      data-act="view" data-view="${v}" aria-pressed="${state.view === v}">${label}</button>`);
    const nav = state.view !== "all" && html`<div class="todo-nav">
        <button type="button" class="todo-icon-btn" data-act="prev" title="${STEP[state.view][0]}" aria-label="${STEP[state.view][0]}">${ui.icon("chevronLeft", 16)}</button>
        <span class="todo-nav-text">${navText(state.view, state.anchor)}</span>
        <button type="button" class="todo-icon-btn" data-act="next" title="${STEP[state.view][1]}" aria-label="${STEP[state.view][1]}">${ui.icon("chevronRight", 16)}</button>
      </div>`;
    const sortLabel = T().SORTS.find((s) => s[0] === state.sort)[1];
    const search = state.searchOpen && html`<div class="todo-search" id="todo-search">${ui.icon("search", 14)}<input type="text"
        class="todo-search-input" placeholder="搜索任务" aria-label="搜索任务" value="${state.keyword}">
        <button type="button" class="todo-icon-btn" data-act="search-clear" title="清空" aria-label="清空搜索">${ui.icon("close", 14)}</button></div>`;
    const tag = state.tagFilter || "标签";
    return html`<div class="todo-tabs" role="group" aria-label="时间范围">${tabs}</div>${nav}
      <div class="todo-tools">${search}
        <button type="button" class="todo-icon-btn${state.searchOpen ? " on" : ""}" data-act="search" title="搜索" aria-label="搜索"
          aria-expanded="${!!state.searchOpen}"${state.searchOpen ? html` aria-controls="todo-search"` : ""}>${ui.icon("search", 16)}</button>
        <div class="dd-wrap"><button type="button" class="todo-pill" data-act="sort" aria-haspopup="menu" aria-expanded="false"
          aria-label="${"排序：" + sortLabel}">${ui.icon("sort", 14)}<span>${sortLabel}</span></button></div>
        <div class="dd-wrap"><button type="button" class="todo-pill${state.tagFilter ? " on" : ""}" data-act="tags" aria-haspopup="menu" aria-expanded="false"
          title="${tag}" aria-label="${"按标签筛选：" + (state.tagFilter || "全部标签")}">${ui.icon("tag", 14)}<span>${tag}</span></button></div>
      </div>`;
  }

  /** The fixed frame of the work area, filled by the renders. */
  function skeleton() {
    return html`<div class="todo-view">
      <div class="todo-head"><h2 class="todo-title"></h2><span class="todo-count"></span></div>
      <div class="todo-toolbar"></div>
      <div class="todo-add">
        <input id="q-add" type="text" autocomplete="off" placeholder="添加任务，如「明天下午3点开会」，回车保存" aria-label="添加任务">
        <button type="button" class="todo-send" data-act="add" title="添加" aria-label="添加">${U().icon("plane", 18)}</button>
      </div>
      <div class="todo-list"></div>
      <div class="todo-done"></div>
    </div>`;
  }

  function doneBar() {
    return html`<button type="button" class="todo-done-bar" data-act="done-toggle" aria-expanded="false" aria-controls="todo-done-list"><span></span>${U().icon("chevronRight", 16)}</button><div class="todo-done-list" id="todo-done-list"></div>`;
  }

  /** The ids of the cards after and before card `id` in its list (null where there is none). */
  function neighbours(root, id) {
    const card = cardOf(root, id);
    const step = (dir) => {
      let n = card && card[dir];
      while (n && !n.classList.contains("todo-card")) n = n[dir];
      return n ? n.dataset.id : null;
    };
    return [step("nextElementSibling"), step("previousElementSibling")];
  }

  function cardOf(root, id) {
    return [...root.querySelectorAll(".todo-card")].find((c) => c.dataset.id === String(id)) || null;
  }

  /** Focuses the first of the cards `ids` that is in the page — its control `act`, or the card
   * itself — else the quick-add box: where a card that left the list hands the focus on. */
  function focusCard(root, ids, act) {
    for (const id of ids) {
      const card = id === null || id === undefined ? null : cardOf(root, id);
      const target = card && (act ? card.querySelector(`[data-act="${act}"]`) : card);
      if (target) {
        target.focus();
        return target;
      }
    }
    const input = root.querySelector("#q-add");
    if (input) input.focus();
    return input;
  }

  window.QM_TODO_LIST = { navText, card, moreButton, empty, patch, toolbar, skeleton, doneBar, priorityWords, neighbours, focusCard };
})();
