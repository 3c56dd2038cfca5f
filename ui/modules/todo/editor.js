(function () {
  "use strict";
  // The task editor dialog ("新建任务" / "编辑任务") with the kit's date, time and priority
  // pickers, and the confirmation before a task goes to the recycle bin. Keys of the task this
  // dialog does not show (reminders, repetition, sub-tasks from the phone) are never touched: the
  // save is a patch over the stored record.

  const U = () => window.QM_UI;
  const html = (...a) => window.QM_UI.html(...a);
  const str = (v) => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));

  /** The stored task with this id (ids from markup are text; other clients' may be numbers). */
  function find(id) {
    return window.QM_TASKS.records(window.QM_STORE.field("todos")).find((t) => String(t.id) === String(id)) || null;
  }

  function canonDate(s) {
    return U().fmtDate(U().parseDate(s)) || "";
  }

  function canonClock(s) {
    const c = U().parseClock(s);
    return c ? U().pad2(c.h) + ":" + U().pad2(c.m) : "";
  }

  let seq = 0;

  // A picker button is named by its field's label and its value ("日期 2026-03-05").
  function pickField(n, pop, label, popup, clearLabel) {
    const id = `te-${pop}-${n}`;
    const clear = clearLabel ? html`<button type="button" class="te-clear" data-clear="${pop}" hidden>${clearLabel}</button>` : "";
    return html`<div class="te-field"><span class="te-label"><span id="${id}-label">${label}</span>${clear}</span><button type="button" class="te-pick" id="${id}"
      data-pop="${pop}" aria-labelledby="${id}-label ${id}" aria-haspopup="${popup}" aria-expanded="false"></button></div>`;
  }

  function form(task, src) {
    const n = ++seq;
    const tags = window.QM_PROJECTS.names().map((name) => html`<option value="${name}"></option>`);
    return html`<div class="te-form">
      <div class="te-field" data-field><label for="te-title-${n}">要做什么</label><input class="te-title" id="te-title-${n}" type="text" placeholder="任务名" value="${task ? task.title : ""}"></div>
      <div class="te-row">${pickField(n, "date", "日期", "dialog", "清除日期")}${pickField(n, "time", "时刻", "listbox")}</div>
      <div class="te-row">
        <label class="te-field"><span>标签</span><input class="te-tag" type="text" list="te-tag-options" placeholder="不填就是默认" value="${str(src.tag)}"><datalist id="te-tag-options">${tags}</datalist></label>
        ${pickField(n, "q", "优先级（四象限）", "listbox")}
      </div>
      <label class="te-field"><span>备注</span><textarea class="te-note" rows="3" placeholder="补充说明，可换行">${task ? str(task.note) : ""}</textarea></label>
      ${task ? html`<p class="te-hint">提醒、重复、子任务、协作成员、配图等本批暂未在桌面端提供，保存时会原样保留。</p>
        <button type="button" class="te-delete">${U().icon("trash", 14)}删除这条任务</button>` : ""}
    </div>`;
  }

  /**
   * open(idOrTask, draft, { opener }) → dialog handle, or null when the id names no task. Without a
   * task it is the new-task editor, pre-filled from the draft's `date`, `time`, `q` and `tag`.
   * `opener` is where the focus goes back to (by default what had it).
   */
  function open(idOrTask, draft, options) {
    const ui = U();
    const task = idOrTask && typeof idOrTask === "object" ? idOrTask : idOrTask !== null && idOrTask !== undefined ? find(idOrTask) : null;
    if (idOrTask !== null && idOrTask !== undefined && !task) {
      ui.toast("这条任务已经不在了");
      return null;
    }
    const src = task || draft || {};
    const f = { date: canonDate(src.date), time: canonClock(src.time), q: window.QM_TASKS.quadrant(src.q) };
    const shown = { date: f.date, time: f.time };

    let node = null;
    const paint = () => {
      const pr = window.QM_TASKS.PRIORITIES[f.q];
      const placeholder = (text) => html`<span class="te-ph">${text}</span>`;
      node.querySelector("[data-pop='date']").innerHTML = f.date ? ui.esc(f.date) : placeholder("选择日期");
      node.querySelector("[data-pop='time']").innerHTML = f.time ? ui.esc(f.time) : placeholder("选择时刻");
      node.querySelector("[data-clear='date']").hidden = !f.date;
      node.querySelector("[data-pop='q']").innerHTML = html`${f.q ? window.QM_PICKERS.priorityDot(f.q) : ""}${pr.label}`;
    };
    const pickers = {
      date: (btn) => window.QM_PICKERS.date(btn, { value: f.date, onPick(day) { f.date = day; paint(); } }),
      time: (btn) => window.QM_PICKERS.time(btn, {
        value: f.time,
        onPick(clock) {
          f.time = clock;
          // A time without a date would leave the task unscheduled.
          if (f.time && !f.date) f.date = ui.todayStr();
          paint();
        },
      }),
      q: (btn) => window.QM_PICKERS.priority(btn, { value: f.q, onPick(q) { f.q = q; paint(); } }),
    };
    const closePopover = () => {
      if (window.QM_DD.isOpen()) window.QM_DD.closeAll();
    };

    const handle = ui.openModal({
      title: task ? "编辑任务" : "新建任务",
      returnFocus: options && options.opener,
      okLabel: "保存",
      width: "560px",
      cls: "todo-editor",
      bodyHtml: form(task, src),
      onReady(el, close) {
        node = el;
        paint();
        el.addEventListener("click", (e) => {
          const pick = e.target.closest("[data-pop]");
          if (pick) {
            pickers[pick.dataset.pop](pick);
            return;
          }
          if (e.target.closest("[data-clear='date']")) {
            // Without a date the task is unscheduled: its time goes too.
            f.date = "";
            f.time = "";
            paint();
            node.querySelector("[data-pop='date']").focus();
            return;
          }
          if (e.target.closest(".te-delete")) {
            closePopover();
            close();
            confirmDelete(task);
          }
        });
      },
      onOk(el) {
        const input = el.querySelector(".te-title");
        const title = input.value.trim();
        if (!title) {
          ui.toast("先写点什么吧");
          ui.fieldError(input, "先写点什么吧");
          input.focus();
          return false;
        }
        const patch = {
          title,
          date: f.date,
          time: f.time,
          tag: el.querySelector(".te-tag").value.trim(),
          note: el.querySelector(".te-note").value.trim(),
        };
        closePopover();
        if (task) {
          // A stored date or time this editor cannot read stays as it was unless the user chose one.
          for (const k of ["date", "time"]) if (patch[k] === shown[k] && task[k] && !shown[k]) delete patch[k];
          if (!find(task.id)) {
            offerAsNew(task, patch, f.q);
            return true;
          }
          patch.q = f.q || null; // 0 removes the key instead of storing it
          window.QM_ACTIONS.updateTodo(task.id, patch);
          ui.toast("已保存");
        } else {
          if (f.q) patch.q = f.q;
          window.QM_ACTIONS.addTodo(patch);
          ui.toast("已创建");
        }
        return true;
      },
      onCancel: closePopover,
    });
    return handle;
  }

  // The task was deleted meanwhile (on another device, by a sync): the edit is not dropped silently.
  async function offerAsNew(task, patch, q) {
    const ui = U();
    const keep = await ui.confirm({
      title: "任务已被删除",
      body: "这条任务已在别处删除，刚才的修改没有保存。\n要把它另存为一条新任务吗？",
      okLabel: "另存为新任务",
      cancelLabel: "放弃修改",
    });
    if (!keep) return;
    const copy = { ...task, ...patch };
    delete copy.id; // a new id: the old one is in the recycle bin or gone
    delete copy.q;
    if (q) copy.q = q;
    window.QM_ACTIONS.addTodo(copy);
    ui.toast("已另存为新任务");
  }

  async function confirmDelete(task) {
    const ui = U();
    const ok = await ui.confirm({
      title: "删除任务",
      body: "「" + str(task.title) + "」会先进回收站，30 天内可以恢复。",
      okLabel: "删除",
      danger: true,
    });
    if (!ok) return;
    // The card goes: the focus moves on to the card that takes its place.
    const body = document.querySelector("#main-content");
    const around = body ? window.QM_TODO_LIST.neighbours(body, task.id) : [];
    const hadFocus = !!(document.activeElement && document.activeElement.closest && document.activeElement.closest(".todo-card"));
    window.QM_ACTIONS.deleteTodo(task.id);
    if (body && hadFocus) window.QM_TODO_LIST.focusCard(body, around);
    ui.toast("已删除");
  }

  window.QM_TODO_EDITOR = { open, find };
})();
