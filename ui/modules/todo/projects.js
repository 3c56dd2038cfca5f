/* Project management behind the task list's sidebar: the "···" menus, the project dialog
 * (new, sub-project, edit), deletion and renaming with the migration of tasks and
 * sub-projects, and project styles in mine.projectStyles.
 *
 * A project is a plain name in mine.todoTags; a task belongs to it when its trimmed tag equals
 * the name. Appearance and nesting live in mine.projectStyles[name]; every write copies the
 * whole mine record and the whole styles map, so keys written by other clients survive.
 * The task list passes hooks (created, renamed, deleted) so it can move its scope and filter. */
(function () {
  "use strict";

  const ICONS = ["list", "tag", "star", "flag", "briefcase", "heart", "book", "rocket"];
  const NAME_MAX = 20;
  let dialogSeq = 0;

  const { isObj } = window.QM_VALUES;
  const trimStr = (v) => (typeof v === "string" ? v.trim() : "");

  function mine() {
    const m = window.QM_STORE.field("mine");
    return isObj(m) ? m : {};
  }

  /** The stored project names: trimmed, non-empty, each once, in stored order. */
  function names(m) {
    const tags = (m || mine()).todoTags;
    const list = Array.isArray(tags) ? tags : [];
    const out = [];
    const seen = new Set();
    for (const raw of list) {
      const n = trimStr(raw);
      if (n && !seen.has(n)) {
        seen.add(n);
        out.push(n);
      }
    }
    return out;
  }

  function styles(m) {
    const s = (m || mine()).projectStyles;
    return isObj(s) ? s : {};
  }

  function styleOf(name, m) {
    const s = styles(m)[name];
    return isObj(s) ? s : {};
  }

  /** Icon name of a project; an index outside the list shows `tag`. */
  function iconOf(style) {
    const i = style && style.icon;
    if (i === undefined || i === null || i === "") return ICONS[0];
    return Number.isInteger(i) && i >= 0 && i < ICONS.length ? ICONS[i] : "tag";
  }

  function colorOf(style) {
    return style && typeof style.color === "string" && /^#[0-9a-f]{3,8}$/i.test(style.color) ? style.color : "";
  }

  function membersOf(style) {
    return style && Array.isArray(style.members) ? style.members : [];
  }

  /** Parent of a project when that parent is an existing top-level project; else "". Nesting has
   * two levels, so a project whose parent is itself nested (or missing) counts as top level. */
  function parentOf(name, m) {
    const all = names(m);
    const p = trimStr(styleOf(name, m).parent);
    if (!p || p === name || !all.includes(p)) return "";
    const grand = trimStr(styleOf(p, m).parent);
    return grand && grand !== p && all.includes(grand) ? "" : p;
  }

  function topLevel(m) {
    return names(m).filter((n) => !parentOf(n, m));
  }

  function childrenOf(name, m) {
    return names(m).filter((n) => parentOf(n, m) === name);
  }

  /** Sidebar order: stored order, each sub-project right below its parent. A project whose
   * stored parent no longer exists is drawn at top level, so its tasks stay reachable. */
  function rows(m) {
    const out = [];
    for (const n of topLevel(m)) {
      out.push({ name: n, depth: 0 });
      for (const c of childrenOf(n, m)) out.push({ name: c, depth: 1 });
    }
    return out;
  }

  const taskProject = (t) => trimStr(t && t.tag);

  // ---- migrations (pure: current todos and mine in, patch out) ----

  /** Patch that renames a project: the name in place, every task of it (done or not), the style
   * key, and the parent of its sub-projects. `style` (optional) is laid over the moved style. */
  function renamePatch(todos, m, from, to, style) {
    const list = Array.isArray(todos) ? todos : [];
    const patch = {};
    if (from !== to) {
      let touched = false;
      const next = list.map((t) => {
        if (!isObj(t) || taskProject(t) !== from) return t;
        touched = true;
        return Object.assign({}, t, { tag: to });
      });
      if (touched) patch.todos = next;
    }
    const old = styles(m);
    const nextStyles = {};
    for (const key of Object.keys(old)) {
      if (key === from && from !== to) continue;
      const s = old[key];
      nextStyles[key] = isObj(s) && trimStr(s.parent) === from && from !== to ? Object.assign({}, s, { parent: to }) : s;
    }
    nextStyles[to] = Object.assign({}, isObj(old[from]) ? old[from] : {}, style || {});
    const tags = names(m).map((n) => (n === from ? to : n));
    patch.mine = Object.assign({}, m, { todoTags: tags, projectStyles: nextStyles });
    return patch;
  }

  /** Patch that deletes a project: tasks fall back to the inbox (only `tag` changes), the style
   * goes, and sub-projects become top-level projects. */
  function deletePatch(todos, m, name) {
    const list = Array.isArray(todos) ? todos : [];
    const patch = {};
    let touched = false;
    const next = list.map((t) => {
      if (!isObj(t) || taskProject(t) !== name) return t;
      touched = true;
      return Object.assign({}, t, { tag: "" });
    });
    if (touched) patch.todos = next;
    const old = styles(m);
    const nextStyles = {};
    for (const key of Object.keys(old)) {
      if (key === name) continue;
      const s = old[key];
      nextStyles[key] = isObj(s) && trimStr(s.parent) === name ? Object.assign({}, s, { parent: "" }) : s;
    }
    patch.mine = Object.assign({}, m, { todoTags: names(m).filter((n) => n !== name), projectStyles: nextStyles });
    return patch;
  }

  /** Patch that appends a new project with its style. */
  function createPatch(m, name, style) {
    const nextStyles = Object.assign({}, styles(m));
    nextStyles[name] = { icon: style.icon, color: style.color, parent: style.parent, members: [] };
    return { mine: Object.assign({}, m, { todoTags: names(m).concat(name), projectStyles: nextStyles }) };
  }

  // ---- menus ----

  function builtinMenu(anchor, label) {
    const q = "「" + label + "」";
    window.QM_DD.open(anchor, [
      { key: "child", label: "添加子清单", disabled: true, title: q + "是系统按规则算出来的，不能挂子清单" },
      { key: "edit", label: "编辑", disabled: true, title: q + "是系统清单，不能改名或删除" },
      { key: "share", label: "共享", disabled: true, title: "系统清单不支持协同共享" },
    ], { align: "left" });
  }

  function projectMenu(anchor, name, hooks) {
    window.QM_DD.open(anchor, [
      { key: "child", label: "添加子清单" },
      { key: "edit", label: "编辑" },
      { key: "share", label: "共享" },
      { key: "delete", label: "删除项目", danger: true },
    ], {
      align: "left",
      onPick(key) {
        if (key === "child") openDialog({ parent: name }, hooks);
        else if (key === "edit") openDialog({ edit: name }, hooks);
        else if (key === "share") share(name);
        else if (key === "delete") remove(name, hooks);
      },
    });
  }

  // Sharing needs an account: without one the login dialog opens instead.
  function share(name) {
    const cloud = window.QM_CLOUD;
    const signedIn = !!(cloud && typeof cloud.isAccount === "function" && cloud.isAccount());
    const login = window.QM_LOGIN;
    if (signedIn) return window.QM_PROJECT_SHARE.open(name);
    if (!login) return window.QM_UI.toast("共享项目需要先登录账号");
    // The frame's variant runs afterAuthChange after a sign-in or a change of server.
    if (typeof login.openForShell === "function") login.openForShell();
    else login.open();
  }

  // ---- delete ----

  async function remove(name, hooks) {
    const todos = window.QM_STORE.field("todos");
    const used = (Array.isArray(todos) ? todos : []).filter((t) => isObj(t) && taskProject(t) === name).length;
    const kids = childrenOf(name).length;
    const lines = [];
    if (used) lines.push(`有 ${used} 条任务挂在这个项目上，删除后它们会变成「默认」。`);
    if (kids) lines.push(`它下面还有 ${kids} 个子清单，删除后会一并升为顶级项目。`);
    if (!lines.length) lines.push("项目下没有任务，可以放心删。");
    const ok = await window.QM_UI.confirm({ title: "删除项目", body: lines.join("\n"), okLabel: "删除", danger: true });
    if (!ok) return false;
    window.QM_ACTIONS.deleteProject(name);
    if (hooks && hooks.deleted) hooks.deleted(name);
    window.QM_UI.toast("已删除");
    return true;
  }

  // ---- dialog ----

  /** opts: { edit: name } for edit mode, { parent: name } for a new sub-project, {} for new. */
  function openDialog(opts, hooks) {
    const UI = window.QM_UI;
    const m = mine();
    const editing = opts && opts.edit ? opts.edit : "";
    const style = editing ? styleOf(editing, m) : {};
    const hasKids = !!editing && childrenOf(editing, m).length > 0;
    const tops = topLevel(m).filter((n) => n !== editing);
    const wanted = editing ? parentOf(editing, m) : trimStr(opts && opts.parent);
    const state = {
      icon: !editing || style.icon === undefined || style.icon === null ? 0 : style.icon,
      color: editing ? colorOf(style) : "",
      parent: !hasKids && tops.includes(wanted) ? wanted : "",
    };
    const accents = (window.QM_THEME && window.QM_THEME.ACCENT_LIST) || [];

    const html = UI.html;
    const iconBtns = ICONS.map((ic, i) =>
      html`<button type="button" class="pj-icon${state.icon === i ? " on" : ""}" data-icon="${i}" title="图标 ${i + 1}" aria-pressed="${state.icon === i}">${UI.icon(ic, 18)}</button>`);
    const swatches = accents.map((a) => {
      const on = state.color.toLowerCase() === String(a.color).toLowerCase();
      return html`<button type="button" class="pj-swatch${on ? " on" : ""}" data-color="${a.color}" title="${a.name}" aria-pressed="${on}" style="background:${a.color}"></button>`;
    });
    const parentOpts = hasKids ? [] : tops.map((n) => html`<option value="${n}"${n === state.parent ? " selected" : ""}>${n}</option>`);

    const n = ++dialogSeq;
    const body = html`<div class="pj-form">
      <div class="pj-field" data-field><label for="pj-name-${n}">项目名称</label>
        <input class="pj-name" id="pj-name-${n}" type="text" maxlength="${NAME_MAX}" placeholder="如：工作 / 产品 / 合规" value="${editing}"></div>
      <div class="pj-field" role="group" aria-labelledby="pj-icons-${n}"><span id="pj-icons-${n}">图标</span><div class="pj-icons">${iconBtns}</div></div>
      <div class="pj-field" role="group" aria-labelledby="pj-colors-${n}"><span id="pj-colors-${n}">主题配色</span><div class="pj-swatches">${swatches}<button type="button"
        class="pj-swatch pj-swatch-auto${state.color ? "" : " on"}" data-color="" title="跟随主题" aria-pressed="${!state.color}">${UI.icon("refresh", 14)}</button></div></div>
      <label class="pj-field"><span>父级清单${hasKids ? "（它下面有子清单，不能再挂到别的项目下）" : ""}</span>
        <select class="pj-parent"${hasKids ? " disabled" : ""}><option value="">无（顶级项目）</option>${parentOpts}</select></label>
    </div>`;

    return UI.openModal({
      title: editing ? "编辑项目" : opts && opts.parent ? "添加子清单" : "新建项目",
      okLabel: editing ? "保存" : "创建",
      bodyHtml: String(body),
      cls: "pj-dialog",
      onReady(node) {
        node.addEventListener("click", (e) => {
          const ic = e.target.closest(".pj-icon");
          const sw = e.target.closest(".pj-swatch");
          const choose = (sel, chosen) => node.querySelectorAll(sel).forEach((b) => {
            b.classList.toggle("on", b === chosen);
            b.setAttribute("aria-pressed", String(b === chosen));
          });
          if (ic) {
            state.icon = Number(ic.dataset.icon);
            choose(".pj-icon", ic);
          } else if (sw) {
            state.color = sw.dataset.color;
            choose(".pj-swatch", sw);
          }
        });
      },
      onOk(node) {
        const input = node.querySelector(".pj-name");
        const name = input.value.trim().slice(0, NAME_MAX);
        // Refused names are told at the field too, and the field takes the focus.
        const refuse = (text) => {
          UI.toast(text);
          UI.fieldError(input, text);
          input.focus();
          return false;
        };
        if (!name) return refuse("先写个项目名");
        const cur = mine();
        const exists = names(cur).includes(name);
        const parent = hasKids ? trimStr(styleOf(editing, cur).parent) : node.querySelector(".pj-parent").value;
        if (!editing) {
          if (exists) return refuse("这个项目已经有了");
          window.QM_ACTIONS.createProject(name, { icon: state.icon, color: state.color, parent });
          if (hooks && hooks.created) hooks.created(name);
          UI.toast("已创建");
          return true;
        }
        if (name !== editing && exists) return refuse("这个项目已经有了");
        const look = { color: state.color, parent };
        if (state.icon !== undefined) look.icon = state.icon;
        window.QM_ACTIONS.renameProject(editing, name, look);
        if (name !== editing && hooks && hooks.renamed) hooks.renamed(editing, name);
        UI.toast("已保存");
        return true;
      },
    });
  }

  window.QM_PROJECTS = {
    ICONS,
    names,
    styleOf,
    iconOf,
    colorOf,
    membersOf,
    parentOf,
    topLevel,
    childrenOf,
    rows,
    renamePatch,
    deletePatch,
    createPatch,
    builtinMenu,
    projectMenu,
    openDialog,
    remove,
    share,
  };
})();
