(function () {
  "use strict";
  // The editor of anniversaries and birthdays ("新建记录" / "编辑记录"): one dialog for both kinds,
  // its choices in popovers (the kit's date picker, in lunar mode over lunar dates) and segmented
  // buttons. What a save writes is decided by QM_COUNTDOWN_FORM.saveCall.

  const U = () => window.QM_UI;
  const F = () => window.QM_COUNTDOWN_FORM;
  const R = () => window.QM_COUNTDOWN_RECORDS;
  const html = (...a) => window.QM_UI.html(...a);
  const KINDS = [["anniversary", "纪念日"], ["birthday", "生日"]];
  const CALENDARS = [[false, "公历"], [true, "农历"]];
  const REPEATS = [[false, "不重复"], [true, "每年"]];

  let serial = 0;

  function stillStored(f) {
    const list = window.QM_STORE.field(f.type === "birthday" ? "birthdays" : "countdowns");
    return Array.isArray(list) && list.some((r) => r && typeof r === "object" && r.id === f.id);
  }

  /** Segmented buttons: a radio group whose buttons carry `data-seg` and their value's index. */
  function segments(name, label, options, value) {
    return html`<div class="cd-seg" role="radiogroup" aria-label="${label}" data-seg-group="${name}">${options.map(([v, text], i) =>
      html`<button type="button" role="radio" class="cd-seg-btn${v === value ? " on" : ""}" aria-checked="${String(v === value)}"
        tabindex="${v === value ? 0 : -1}" data-seg="${name}" data-index="${i}">${text}</button>`)}</div>`;
  }

  function kindFields(f) {
    if (f.type === "birthday") {
      return html`<div class="field"><span class="field-label">性别</span>${segments("gender", "性别", F().GENDERS, f.gender)}</div>
        <label class="field"><span class="field-label">联系电话</span>
          <input class="input cd-phone-input" type="tel" maxlength="30" placeholder="选填" value="${f.phone}"></label>`;
    }
    return html`<div class="field"><span class="field-label">重复</span>${segments("yearly", "重复", REPEATS, f.yearly)}</div>
      <label class="field"><span class="field-label">备注</span>
        <input class="input cd-note-input" type="text" maxlength="200" placeholder="选填" value="${f.note}"></label>`;
  }

  function body(f, isNew, id) {
    const kind = isNew
      ? segments("type", "类型", KINDS, f.type)
      : html`<div class="cd-fixed">${f.type === "birthday" ? "生日" : "纪念日"}</div>
        <p class="field-hint">类型创建后不可更改（换类型请删掉重建）。</p>`;
    const pick = (pop, menu) => html`<div class="dd-wrap"><button type="button" class="cd-pick" data-pop="${pop}"
      id="${id}-${pop}" aria-labelledby="${id}-${pop}-label ${id}-${pop}" aria-haspopup="${menu ? "menu" : "dialog"}"></button></div>`;
    return html`<div class="cd-form">
      <div class="field"><span class="field-label">类型</span>${kind}</div>
      <label class="field"><span class="field-label cd-name-label"></span>
        <input class="input cd-name" type="text" maxlength="40" placeholder="纪念日名称 / 过生日的人" value="${f.title}"></label>
      <div class="cd-two">
        <div class="field"><span class="field-label" id="${id}-date-label">日期</span>${pick("date")}</div>
        <div class="field"><span class="field-label">历法</span>${segments("lunar", "历法", CALENDARS, f.lunar)}</div>
      </div>
      <div class="cd-two">
        <div class="field"><span class="field-label" id="${id}-remind-label">提醒</span>${pick("remind", true)}</div>
        <div class="field"><span class="field-label" id="${id}-time-label">提醒时刻</span>${pick("time", true)}</div>
      </div>
      <div class="cd-two cd-kind"></div>
    </div>`;
  }

  /** Opens the editor for a list record, or for a new record when `rec` is null. */
  function open(rec) {
    const ui = U();
    const isNew = !rec;
    const f = F().formOf(rec || null);
    const id = "cd-ed" + ++serial;
    let node = null;

    const paint = () => {
      node.querySelector(".cd-name-label").textContent = f.type === "birthday" ? "姓名" : "名称";
      const date = node.querySelector("[data-pop='date']");
      date.innerHTML = f.date ? ui.esc(f.date) : html`<span class="cd-ph">选择日期</span>`;
      date.classList.toggle("empty", !f.date);
      node.querySelector("[data-pop='remind']").textContent = R().remindLabel(f.remindDays);
      node.querySelector("[data-pop='time']").textContent = f.remindTime;
    };
    const paintKind = () => {
      node.querySelector(".cd-kind").innerHTML = kindFields(f);
    };
    const closePopover = () => {
      if (window.QM_DD.isOpen()) window.QM_DD.closeAll();
    };

    const menuOf = (values, label, current) => values.map((v) => ({ key: v, label: label(v), active: v === current }));
    const popovers = {
      date: (btn) => window.QM_PICKERS.date(btn, {
        value: f.date,
        lunar: false,
        calendar: f.lunar ? F().LUNAR_CALENDAR : undefined,
        onPick(value) {
          f.date = value;
          paint();
        },
      }),
      remind: (btn) => window.QM_DD.open(btn, menuOf(F().REMIND_CHOICES, R().remindLabel, f.remindDays), {
        align: "left",
        onPick(v) {
          f.remindDays = v;
          paint();
          btn.focus();
        },
      }),
      time: (btn) => {
        const pop = window.QM_DD.open(btn, menuOf(F().REMIND_TIMES, (v) => v, f.remindTime), {
          align: "left",
          cls: "cd-times",
          onPick(v) {
            f.remindTime = v;
            paint();
            btn.focus();
          },
        });
        const on = pop && pop.querySelector(".dd-item.active");
        if (on) pop.scrollTop = Math.max(0, on.offsetTop - 60);
      },
    };

    const choose = (seg) => {
      const i = Number(seg.dataset.index);
      const name = seg.dataset.seg;
      if (name === "type") {
        f.type = KINDS[i][0];
        paintKind();
      } else if (name === "lunar") {
        const lunar = CALENDARS[i][0];
        if (lunar !== f.lunar) f.date = F().switchCalendar(f.date, lunar);
        f.lunar = lunar;
      } else if (name === "yearly") f.yearly = REPEATS[i][0];
      else if (name === "gender") f.gender = F().GENDERS[i][0];
      const group = seg.parentNode;
      group.querySelectorAll("[data-seg]").forEach((b) => {
        const on = b === seg;
        b.classList.toggle("on", on);
        b.setAttribute("aria-checked", String(on));
        b.tabIndex = on ? 0 : -1;
      });
      paint();
    };

    ui.openModal({
      title: isNew ? "新建记录" : "编辑记录",
      okLabel: "保存",
      width: "560px",
      cls: "cd-editor",
      bodyHtml: body(f, isNew, id),
      onReady(el) {
        node = el;
        paintKind();
        paint();
        el.addEventListener("click", (e) => {
          const pop = e.target.closest("[data-pop]");
          if (pop) return popovers[pop.dataset.pop](pop);
          const seg = e.target.closest("[data-seg]");
          if (seg) choose(seg);
        });
        // Arrow keys move along a segmented group, as in any radio group.
        el.addEventListener("keydown", (e) => {
          const seg = e.target.closest && e.target.closest("[data-seg]");
          const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[e.key];
          if (!seg || !step) return;
          e.preventDefault();
          const all = [...seg.parentNode.querySelectorAll("[data-seg]")];
          const next = all[(all.indexOf(seg) + step + all.length) % all.length];
          choose(next);
          next.focus();
        });
        el.addEventListener("input", (e) => {
          if (e.target.classList.contains("cd-note-input")) f.note = e.target.value;
          else if (e.target.classList.contains("cd-phone-input")) f.phone = e.target.value;
        });
      },
      onOk(el) {
        f.title = el.querySelector(".cd-name").value;
        const call = F().saveCall(f);
        if (call.error) {
          ui.toast(call.error);
          (call.error === "先把名称写上" ? el.querySelector(".cd-name") : el.querySelector("[data-pop='date']")).focus();
          return false;
        }
        closePopover();
        if (!isNew && !stillStored(f)) {
          ui.toast("这条记录已经不在了"); // deleted meanwhile (on another device): nothing to save into
          return true;
        }
        window.QM_ACTIONS[call.action](...call.args);
        ui.toast(call.toast);
        return true;
      },
      onCancel: closePopover,
    });
  }

  window.QM_COUNTDOWN_EDITOR = Object.freeze({ open });
})();
