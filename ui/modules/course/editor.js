(function () {
  "use strict";
  // The course form ("添加课程" / "编辑课程") and its sheets: colour, periods, week expression.
  // The working copy lives in QM_COURSE_FORM; this file draws it and collects the input.

  const U = () => window.QM_UI;
  const html = (...a) => window.QM_UI.html(...a);
  const F = () => window.QM_COURSE_FORM;
  const G = () => window.QM_COURSE_GRID;
  const WEEKDAYS = ["一", "二", "三", "四", "五", "六", "日"];

  function slotHtml(slot, i, count, totalWeeks) {
    return html`<fieldset class="course-slot" data-slot="${i}">
      <legend>${count > 1 ? `时段 ${i + 1}` : "时段"}</legend>
      <div class="course-field"><span class="field-label" id="cf-wd-${i}">周几</span>
        <div class="course-weekdays" role="group" aria-labelledby="cf-wd-${i}">${WEEKDAYS.map((w, d) =>
          html`<button type="button" class="course-wd${slot.weekday === d + 1 ? " on" : ""}" data-cf="weekday" data-day="${d + 1}"
            aria-pressed="${slot.weekday === d + 1}" aria-label="周${w}">${w}</button>`)}</div></div>
      <div class="course-slot-pair">
        <div class="course-field"><span class="field-label">课时</span>
          <button type="button" class="btn course-pick" data-cf="periods" aria-haspopup="dialog">${F().periodLabel(slot)}</button></div>
        <div class="course-field"><span class="field-label">周期</span>
          <button type="button" class="btn course-pick" data-cf="weeks" aria-haspopup="dialog">${F().weeksLabel(slot.weeks, totalWeeks)}</button></div>
      </div>
      ${count > 1 ? html`<button type="button" class="icon-btn course-slot-x" data-cf="remove-slot" title="删除这个时段" aria-label="删除时段 ${i + 1}">${U().icon("minusCircle", 16)}</button>` : ""}
    </fieldset>`;
  }

  function formHtml(draft) {
    return html`<div class="course-form">
      <label class="course-field"><span class="field-label">课程名称</span>
        <input class="input cf-name" type="text" maxlength="${F().NAME_MAX}" placeholder="请输入课程名字" value="${draft.name}"></label>
      <div class="course-field"><span class="field-label">背景色</span>
        <button type="button" class="btn course-pick cf-color" data-cf="color" aria-haspopup="dialog"></button></div>
      <div class="cf-slots"></div>
      <button type="button" class="btn btn-sm cf-add-slot" data-cf="add-slot">${U().icon("plus", 14)}添加其他时段</button>
      <div class="course-form-row">
        <label class="course-field"><span class="field-label">任课老师</span>
          <input class="input cf-teacher" type="text" maxlength="${F().DETAIL_MAX}" placeholder="选填" value="${draft.teacher}"></label>
        <label class="course-field"><span class="field-label">教室地点</span>
          <input class="input cf-room" type="text" maxlength="${F().DETAIL_MAX}" placeholder="选填" value="${draft.room}"></label>
      </div>
    </div>`;
  }

  // ---- sheets

  function pickColor(current) {
    const same = (c) => String(c || "").toLowerCase() === String(current || "").toLowerCase();
    const items = G().COLORS.map((c) => ({ key: c, label: c, swatch: c, active: same(c) }));
    items.push({ key: "", label: "不使用自定义色", active: !current });
    return window.QM_PROMPT.choose({ title: "背景色", items });
  }

  /** "选择课时": first and last period in two lists; answers { start, end } or null. */
  function pickPeriods(slot, max) {
    let start = slot.period;
    let end = slot.period + slot.span - 1;
    const list = (which, chosen) => html`<div class="course-plist" role="group" aria-label="${which === "start" ? "开始节次" : "结束节次"}">${
      Array.from({ length: max }, (_, i) => i + 1).map((n) =>
        html`<button type="button" class="course-prow${n === chosen ? " on" : ""}" data-${which}="${n}" aria-pressed="${n === chosen}">第${n}节</button>`)}</div>`;
    return new Promise((resolve) => {
      let answered = false;
      const draw = (el) => {
        el.querySelector(".course-psheet").innerHTML = html`<p class="course-phead" aria-live="polite">第${start}节 - 第${end}节</p>
          <div class="course-pcols">${list("start", start)}<span class="course-pto">到</span>${list("end", end)}</div>`;
      };
      U().openModal({
        title: "选择课时",
        okLabel: "确定",
        bodyHtml: html`<div class="course-psheet"></div>`,
        onReady(el) {
          draw(el);
          el.addEventListener("click", (e) => {
            const s = e.target.closest("[data-start]");
            const t = e.target.closest("[data-end]");
            if (!s && !t) return;
            if (s) start = Number(s.dataset.start);
            if (t) end = Number(t.dataset.end);
            if (end < start) end = start;
            const key = s ? `[data-start="${start}"]` : `[data-end="${end}"]`;
            draw(el);
            el.querySelector(key).focus();
          });
          const on = el.querySelector(".course-prow.on");
          if (on) on.focus();
        },
        onOk() {
          answered = true;
          resolve({ start, end });
        },
        onCancel: () => answered || resolve(null),
      });
    });
  }

  /** "周次": the ready-made choices and a free field; answers the expression or null. */
  function pickWeeks(current, totalWeeks) {
    const choices = F().weekChoices(totalWeeks);
    return new Promise((resolve) => {
      let answered = false;
      const answer = (v) => {
        answered = true;
        resolve(v);
      };
      U().openModal({
        title: "周次",
        hideFoot: true,
        cls: "qp-choose",
        bodyHtml: html`<div class="qp-list">${choices.map((c, i) =>
          html`<button type="button" class="qp-row${c.value === current ? " on" : ""}" data-w="${i}" aria-current="${c.value === current}">
            <span class="qp-label">${c.label}</span>${c.value === current ? U().icon("check", 16) : ""}</button>`)}</div>
          <div class="course-wfree">
            <input class="input cf-wfree" type="text" aria-label="自定义周次" placeholder="如 1-16" value="${current}">
            <button type="button" class="btn btn-primary" data-c="wfree">确定</button>
          </div>
          <p class="field-hint">支持 1-16 / 1,3,5 / 2-16双 / 1-15单，留空 = 每周</p>`,
        onReady(el, close) {
          el.addEventListener("click", (e) => {
            const row = e.target.closest("[data-w]");
            if (row) answer(choices[Number(row.dataset.w)].value);
            else if (e.target.closest("[data-c='wfree']")) answer(el.querySelector(".cf-wfree").value.trim());
            else return;
            close();
          });
          el.querySelector(".cf-wfree").addEventListener("keydown", (e) => {
            if (e.key !== "Enter" || e.isComposing || e.keyCode === 229) return;
            e.preventDefault();
            el.querySelector("[data-c='wfree']").click();
          });
        },
        onCancel: () => answered || resolve(null),
      });
    });
  }

  // ---- the form

  /**
   * open(ctx, { item } | { cell }) → dialog handle. ctx: { table(), today(), saved(ids) }.
   * Without an item it adds a course, starting at the add-mode cell when one is given.
   */
  function open(ctx, options) {
    const ui = U();
    const item = options && options.item;
    const table = ctx.table();
    let draft = item ? F().draftFromItem(table, item) : F().newDraft(table, options && options.cell, ctx.today());
    let node = null;

    const paintColor = () => {
      const shown = draft.color ? G().colorOf(draft) : "";
      node.querySelector(".cf-color").innerHTML = shown
        ? html`<i class="qp-swatch" style="background:${shown}"></i><span>${draft.color}</span>`
        : html`<i class="qp-swatch course-no-color"></i><span>不使用自定义色</span>`;
    };
    const paintSlots = (focus) => {
      const total = ctx.table().totalWeeks;
      node.querySelector(".cf-slots").innerHTML = html`${draft.slots.map((s, i) => slotHtml(s, i, draft.slots.length, total))}`;
      if (focus) {
        const target = node.querySelector(focus);
        if (target) target.focus();
      }
    };
    const setSlot = (i, slot) => {
      draft = { ...draft, slots: draft.slots.map((s, j) => (j === i ? slot : s)) };
    };
    // Text fields live in the inputs until the slots are redrawn or the form is saved.
    const readFields = () => {
      draft = {
        ...draft,
        name: node.querySelector(".cf-name").value,
        teacher: node.querySelector(".cf-teacher").value,
        room: node.querySelector(".cf-room").value,
      };
    };

    async function onClick(e) {
      const act = e.target.closest("[data-cf]");
      if (!act) return;
      const slotEl = act.closest("[data-slot]");
      const i = slotEl ? Number(slotEl.dataset.slot) : -1;
      const at = (sel) => `[data-slot="${i}"] ${sel}`;
      switch (act.dataset.cf) {
        case "weekday":
          setSlot(i, { ...draft.slots[i], weekday: Number(act.dataset.day) });
          return paintSlots(at(`[data-day="${act.dataset.day}"]`));
        case "periods": {
          const max = G().maxPeriod(ctx.table());
          const picked = await pickPeriods(F().clampSlot(draft.slots[i], max), max);
          if (picked && node.isConnected) setSlot(i, F().withPeriods(draft.slots[i], picked.start, picked.end));
          return node.isConnected && paintSlots(at("[data-cf='periods']"));
        }
        case "weeks": {
          const weeks = await pickWeeks(draft.slots[i].weeks, ctx.table().totalWeeks);
          if (weeks !== null && node.isConnected) setSlot(i, { ...draft.slots[i], weeks });
          return node.isConnected && paintSlots(at("[data-cf='weeks']"));
        }
        case "remove-slot":
          draft = F().removeSlot(draft, i);
          return paintSlots(".cf-add-slot");
        case "add-slot":
          draft = F().addSlot(draft);
          return paintSlots(`[data-slot="${draft.slots.length - 1}"] .course-wd.on`);
        case "color": {
          const color = await pickColor(draft.color);
          if (color !== null && node.isConnected) {
            draft = { ...draft, color };
            paintColor();
          }
          return undefined;
        }
        default:
          return undefined;
      }
    }

    const handle = ui.openModal({
      title: item ? "编辑课程" : "添加课程",
      okLabel: "保存",
      width: "520px",
      cls: "course-editor",
      bodyHtml: formHtml(draft),
      onReady(el) {
        node = el;
        paintColor();
        paintSlots();
        el.addEventListener("click", onClick);
      },
      onOk() {
        readFields();
        const result = F().save(draft);
        if (!result.ok) {
          ui.toast(result.error);
          if (!draft.name.trim()) node.querySelector(".cf-name").focus();
          return false;
        }
        ctx.saved(result.ids);
        return true;
      },
    });
    return handle;
  }

  window.QM_COURSE_EDITOR = { open, pickColor, pickPeriods, pickWeeks };
})();
