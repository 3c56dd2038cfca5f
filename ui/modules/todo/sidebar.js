(function () {
  "use strict";
  // The task list's sidebar markup: the three smart lists and the user's projects, each with its
  // count of open tasks and a "···" button, the collapsible project group and "新建项目".

  const BUILTIN = Object.freeze({
    all: Object.freeze(["智能清单", "layers"]),
    inbox: Object.freeze(["任务箱", "inbox"]),
    today: Object.freeze(["今天要做的事", "clock"]),
  });

  const html = (...a) => window.QM_UI.html(...a);

  /** The name of a scope: a smart list's name, or the project name of "tag:<name>". */
  function scopeLabel(scope) {
    if (typeof scope === "string" && scope.startsWith("tag:")) return scope.slice(4);
    return (BUILTIN[scope] || BUILTIN.all)[0];
  }

  const more = (key, name) => html`<button type="button" class="todo-side-more" data-more="${key}" title="更多"
    aria-label="${"更多：" + name}" aria-haspopup="menu" aria-expanded="false">···</button>`;

  // A row is a button that chooses the list, beside its "···" button (never one inside the other).
  const choose = (on, inner) => html`<button type="button" class="todo-side-main" data-act="scope"${on ? html` aria-current="true"` : ""}>${inner}</button>`;

  /** state: { scope, groupOpen }; counts: QM_TASKS.counts of the stored list. */
  function markup(state, counts) {
    const ui = window.QM_UI;
    const P = window.QM_PROJECTS;
    const builtin = Object.keys(BUILTIN).map((key) => {
      const [name, ic] = BUILTIN[key];
      const on = state.scope === key;
      return html`<div class="todo-side-row${on ? " on" : ""}" data-scope="${key}">
        ${choose(on, html`${ui.icon(ic, 18)}<span class="todo-side-name" title="${name}">${name}(${counts[key]})</span>`)}${more(key, name)}</div>`;
    });
    const projects = state.groupOpen ? P.rows().map(({ name, depth }) => {
      const style = P.styleOf(name);
      const color = P.colorOf(style);
      const members = P.membersOf(style).length;
      const on = state.scope === "tag:" + name;
      return html`<div class="todo-side-row pj${depth ? " sub" : ""}${on ? " on" : ""}" data-scope="${"tag:" + name}">
        ${choose(on, html`<span class="todo-side-ic"${color ? html` style="color:${color}"` : ""}>${ui.icon(P.iconOf(style), 18)}</span>
        <span class="todo-side-name" title="${name}">${name}(${counts.tags.get(name) || 0})</span>
        ${members ? html`<span class="todo-share" title="${members} 位协作者">${ui.icon("users", 12)}共享</span>` : ""}`)}${more("tag:" + name, name)}</div>`;
    }) : [];
    return html`<div class="todo-side">
      <div class="todo-side-group">${builtin}</div>
      <div class="todo-side-group">
        <button type="button" class="todo-side-head${state.groupOpen ? " open" : ""}" data-act="group" aria-expanded="${!!state.groupOpen}" aria-controls="todo-side-projects"><span>我的项目</span>${ui.icon("chevronDown", 14)}</button>
        <div class="todo-side-projects" id="todo-side-projects">${projects}</div>
        <button type="button" class="todo-side-new" data-act="new-project">${ui.icon("plus", 16)}<span>新建项目</span></button>
      </div>
    </div>`;
  }

  window.QM_TODO_SIDEBAR = { BUILTIN, scopeLabel, markup };
})();
