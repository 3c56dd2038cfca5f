(function () {
  "use strict";
  // The matrix's time picker behind the "时间" chip: a month grid with lunar day labels, a switch
  // for a clock time, the 48 half-hour times, the repetition and the reminder. What the user last
  // confirmed is kept for the life of the page (a quick add does not reset it); "取消", Escape or a
  // click outside drop the changes of this opening. "确定" hands the draft's new values over.

  const REPEATS = () => window.QM_MATRIX_DRAFT.REPEATS;
  const REMINDERS = () => window.QM_MATRIX_DRAFT.REMINDERS.map((r) => r[0]);
  const TIMES = Object.freeze(Array.from({ length: 48 }, (_, i) => String(Math.floor(i / 2)).padStart(2, "0") + (i % 2 ? ":30" : ":00")));

  const U = () => window.QM_UI;
  const html = (...a) => window.QM_UI.html(...a);

  // Kept between openings: shown month (null: this month), picked day, time switch and time,
  // repetition and reminder labels.
  const state = { month: null, date: "", timeOn: false, time: "22:00", repeat: "不重复", remind: "准时" };

  function sideMarkup(work, open) {
    const ui = U();
    const list = (key, values, current, disabled) => open === key && html`<div class="mx-pick-list${key === "time" ? " times" : ""}"
      role="group" aria-labelledby="mx-pk-${key}">${values.map((v) => html`<button type="button" class="mx-pick-opt${v === current ? " on" : ""}"
      data-pick="${key}" data-value="${v}" aria-pressed="${v === current}"${disabled ? html` disabled` : ""}>${v}</button>`)}</div>`;
    const trigger = (key, label, text, disabled) => html`<div class="mx-pick-row">
        <span class="mx-pick-label" id="mx-pk-${key}">${label}</span>
        <button type="button" class="mx-pick-trigger${text ? "" : " empty"}" data-open="${key}" aria-expanded="${open === key}"
          aria-labelledby="mx-pk-${key} mx-pk-${key}-v"${disabled ? html` disabled` : ""}><span id="mx-pk-${key}-v">${text || "选择时间"}</span>${ui.icon("chevronDown", 12)}</button>
        ${key === "time" ? html`<button type="button" class="icon-btn mx-pick-clear" data-act="clear-time" title="清除时间"
          aria-label="清除时间">${ui.icon("close", 14)}</button>` : ""}
      </div>`;
    return html`<label class="mx-pick-row">
        <span class="mx-pick-label">时间段</span>
        <span class="switch"><input type="checkbox" role="switch" data-act="time-on"${work.timeOn ? html` checked` : ""}><span class="switch-track"></span></span>
      </label>
      ${trigger("time", "时间", work.time, !work.timeOn)}${list("time", TIMES, work.time, !work.timeOn)}
      ${trigger("repeat", "重复", work.repeat)}${list("repeat", REPEATS(), work.repeat)}
      ${trigger("remind", "提醒", work.remind)}${list("remind", REMINDERS(), work.remind)}
      <div class="mx-pick-foot">
        <button type="button" class="btn" data-act="cancel">取消</button>
        <button type="button" class="btn btn-primary" data-act="ok">确定</button>
      </div>`;
  }

  /**
   * open(anchor, { date, onConfirm(values) }): `date` is the draft's day, taken when the picker
   * has none. onConfirm gets QM_MATRIX_DRAFT.fromPicker of the confirmed state.
   */
  function open(anchor, options) {
    const o = options || {};
    const work = { ...state };
    if (!work.date && o.date) work.date = o.date;
    let listOpen = "";
    const back = () => {
      if (anchor.isConnected) anchor.focus();
    };
    return window.QM_DD.openPanel(anchor, {
      cls: "mx-picker",
      align: "left",
      html: '<div class="mx-pick" role="group" aria-label="时间"><div class="mx-pick-cal pk-cal"></div><div class="mx-pick-side"></div></div>',
      onReady(el) {
        const side = el.querySelector(".mx-pick-side");
        const draw = (focus) => {
          side.innerHTML = sideMarkup(work, listOpen);
          window.QM_MATRIX_MENUS.keepInside(el, anchor);
          const target = focus && side.querySelector(focus);
          if (target) target.focus({ preventScroll: true });
          const on = side.querySelector(".mx-pick-list .on");
          if (on) on.parentNode.scrollTop = Math.max(0, on.offsetTop - on.parentNode.offsetTop - 40);
        };
        window.QM_PICKERS.calendar(el.querySelector(".mx-pick-cal"), {
          value: work.date,
          month: work.month || new Date(),
          badge: (d) => ({ text: U().lunarDayLabel(d), level: "day" }),
          onPick(day) {
            work.date = day;
          },
          onMonth(first) {
            work.month = first;
          },
        });
        side.addEventListener("change", (e) => {
          if (e.target.dataset.act !== "time-on") return;
          work.timeOn = e.target.checked;
          listOpen = "";
          draw('[data-act="time-on"]');
        });
        side.addEventListener("click", (e) => {
          const act = e.target.closest("[data-act]");
          const opener = e.target.closest("[data-open]");
          const opt = e.target.closest("[data-pick]");
          if (act && act.dataset.act === "ok") {
            Object.assign(state, work);
            window.QM_DD.closeAll();
            back();
            if (typeof o.onConfirm === "function") o.onConfirm(window.QM_MATRIX_DRAFT.fromPicker(state));
          } else if (act && act.dataset.act === "cancel") {
            window.QM_DD.closeAll();
            back();
          } else if (act && act.dataset.act === "clear-time") {
            work.timeOn = false;
            work.time = "";
            listOpen = "";
            draw('[data-act="time-on"]');
          } else if (opt) {
            work[opt.dataset.pick] = opt.dataset.value;
            listOpen = "";
            draw(`[data-open="${opt.dataset.pick}"]`);
          } else if (opener) {
            const key = opener.dataset.open;
            listOpen = listOpen === key ? "" : key;
            draw(`[data-open="${key}"]`);
            const first = listOpen && (side.querySelector(".mx-pick-list .on") || side.querySelector(".mx-pick-opt"));
            if (first) first.focus({ preventScroll: true });
          } else if (listOpen && !e.target.closest(".mx-pick-list")) {
            listOpen = "";
            draw();
          }
        });
        // A click on the month grid closes an open list too.
        el.querySelector(".mx-pick-cal").addEventListener("click", () => {
          if (!listOpen) return;
          listOpen = "";
          draw();
        });
        side.addEventListener("keydown", (e) => {
          if ((e.key !== "ArrowDown" && e.key !== "ArrowUp") || !e.target.closest(".mx-pick-list")) return;
          const opts = [...side.querySelectorAll(".mx-pick-opt")];
          const at = opts.indexOf(e.target);
          e.preventDefault();
          opts[(at + (e.key === "ArrowDown" ? 1 : opts.length - 1)) % opts.length].focus();
        });
        draw();
      },
    });
  }

  window.QM_MATRIX_PICKER = { open, state, TIMES };
})();
