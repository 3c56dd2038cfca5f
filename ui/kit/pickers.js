(function () {
  "use strict";
  // The shared pickers, each an anchored popover (QM_DD.openPanel) next to the button that opens
  // it: a month grid of days with lunar labels, a list of clock times, the five priorities. A
  // second click on the same button closes it; a pick closes it, gives the focus back to the button
  // and calls onPick. Arrow keys move through the days, times and priorities; Enter picks; the
  // day grid and each list are one Tab stop, and Tab out of the picker closes it. The date picker
  // is a dialog whose day buttons say their whole date; times and priorities are listboxes.
  //
  //   date(anchor, { value, onPick(day), lunar = true, align = "left", calendar })
  //       value and the answer are "YYYY-MM-DD"; opens on the month of value, else this month.
  //       `calendar` lets the same grid of solar days pick dates of another calendar (the lunar
  //       dates of anniversaries): { value(day) → the date text a cell stands for ("" when none),
  //       day(value) → a solar Date to open on or null, label(day) → the text under the number,
  //       title(firstOfMonth) → the grid's title }. value and the answer are then its texts.
  //   time(anchor, { value, onPick(clock), clearLabel = "清除时刻", step = 30, align = "left" })
  //       "HH:mm" slots from 00:00 every `step` minutes; the first row answers "" (no time). The
  //       chosen slot is scrolled to about 60 px below the top.
  //   priority(anchor, { value, onPick(q), align = "left" })
  //       the five quadrants of QM_TASKS.PRIORITIES (0 = none) with their colour dots.
  //   calendar(el, { value, onPick(day), lunar = true, badge, calendar, month, onMonth(first) }):
  //       a month grid drawn in place in `el` (a dialog's body, a panel), with the same keys; it
  //       stays open after a pick and marks the picked day. `month` is the month shown first
  //       (default: the month of value, else this month); onMonth reports every page turn.
  //   monthGrid(month, { chosen, lunar, badge, today = true, calendar }) → markup of one month (for
  //       grids drawn in place); `badge(day)` → { text, level } replaces the kit's lunar badge,
  //       `today: false` leaves today unmarked, and `calendar` picks dates of another calendar.
  //   priorityDot(q) → markup of a quadrant's colour dot.

  const WEEK_HEAD = ["日", "一", "二", "三", "四", "五", "六"];
  const SLOT_SCROLL_PX = 60;

  const U = () => window.QM_UI;
  const html = (...a) => window.QM_UI.html(...a);
  const addDays = (date, n) => new Date(date.getFullYear(), date.getMonth(), date.getDate() + n);
  const firstOfMonth = (d) => new Date(d.getFullYear(), d.getMonth(), 1);

  /** Closes the picker, puts the focus back on its button (or the button that replaced it) and
   * reports the pick. */
  function finish(anchor, onPick, value) {
    window.QM_DD.finish(() => {
      if (typeof onPick === "function") onPick(value);
    });
  }

  /** Up and down arrows, Home and End walk the rows matching `selector` inside `el`; the rows are
   * one Tab stop, so Tab leaves the list. */
  function walkRows(el, selector) {
    el.addEventListener("keydown", (e) => {
      if (!["ArrowDown", "ArrowUp", "Home", "End"].includes(e.key)) return;
      const rows = [...el.querySelectorAll(selector)];
      if (!rows.length) return;
      e.preventDefault();
      const at = rows.indexOf(document.activeElement);
      let next = e.key === "ArrowDown" ? Math.min(rows.length - 1, at + 1) : Math.max(0, at < 0 ? 0 : at - 1);
      if (e.key === "Home") next = 0;
      if (e.key === "End") next = rows.length - 1;
      rows[next].focus();
    });
  }

  /** A list row that is one choice of a listbox; `data` is its data attribute, built with html. */
  function option(data, cls, chosen, content) {
    return html`<button type="button" class="pk-row${cls}${chosen ? " on" : ""}"${data}
      role="option" aria-selected="${!!chosen}" tabindex="-1">${content}</button>`;
  }

  // ---- date ----

  function dayCell(day, month, chosen, today, badgeOf, calendar) {
    const ui = U();
    const key = ui.fmtDate(day);
    const value = calendar ? calendar.value(day) : key;
    const on = value !== "" && value === chosen;
    const cls = ["pk-day"];
    if (day.getMonth() !== month.getMonth()) cls.push("dim");
    if (on) cls.push("on");
    if (key === today) cls.push("today");
    let text = "";
    let label = "";
    if (calendar) {
      text = calendar.label(day);
      label = text ? html`<span class="pk-lunar day" aria-hidden="true">${text}</span>` : "";
    } else {
      const badge = badgeOf ? badgeOf(day) : null;
      text = badge && badge.text ? badge.text : "";
      label = text ? html`<span class="pk-lunar ${badge.level}" aria-hidden="true">${text}</span>` : "";
    }
    // Read out as the whole date with its weekday, "今天" and the label under the number; chosen is pressed.
    const name = `${day.getFullYear()}年${day.getMonth() + 1}月${day.getDate()}日 ${ui.weekdayFull(day)}` +
      (key === today ? " 今天" : "") + (text ? " " + text : "");
    return html`<button type="button" class="${cls.join(" ")}" data-day="${key}" data-value="${value}"
      aria-label="${name}" aria-pressed="${on}"${key === today ? html` aria-current="date"` : ""}${value ? "" : html` aria-disabled="true"`}
      tabindex="-1"><span class="pk-num" aria-hidden="true">${day.getDate()}</span>${label}</button>`;
  }

  function monthGrid(month, options) {
    const o = options || {};
    const first = firstOfMonth(month);
    const start = addDays(first, -first.getDay());
    const today = o.today === false ? "" : U().todayStr();
    const badgeOf = typeof o.badge === "function" ? o.badge : o.lunar === false ? null : (d) => U().getCalendarBadge(d);
    const cells = [];
    const cal = o.calendar || null;
    for (let i = 0; i < 42; i++) cells.push(dayCell(addDays(start, i), first, o.chosen || "", today, badgeOf, cal));
    const ui = U();
    const monthName = `${first.getFullYear()}年${first.getMonth() + 1}月`;
    const title = cal ? cal.title(first) : `${first.getFullYear()}.${ui.pad2(first.getMonth() + 1)}`;
    return html`<div class="pk-cal-head">
        <button type="button" class="icon-btn pk-nav" data-month="-1" title="上个月" aria-label="上个月">${ui.icon("chevronLeft", 14)}</button>
        <span class="pk-cal-title" aria-live="polite" aria-label="${cal ? title : monthName}">${title}</span>
        <button type="button" class="icon-btn pk-nav" data-month="1" title="下个月" aria-label="下个月">${ui.icon("chevronRight", 14)}</button>
      </div>
      <div class="pk-cal-week" aria-hidden="true">${WEEK_HEAD.map((w) => html`<span>${w}</span>`)}</div>
      <div class="pk-cal-grid${badgeOf || cal ? " lunar" : ""}" role="group" aria-label="${cal ? title : monthName}">${cells}</div>`;
  }

  /**
   * Binds a month grid drawn in place into `el` (a popover or a dialog body): arrows, day keys
   * (arrows move a day or a week, Page Up/Down a month) and clicks; a click on a day calls onPick.
   */
  function calendar(el, options) {
    const o = options || {};
    const cal = o.calendar || null;
    let chosen = cal ? String(o.value || "") : U().fmtDate(U().parseDate(o.value)) || "";
    const shown = o.month instanceof Date && !isNaN(o.month) ? o.month : null;
    let month = firstOfMonth(shown || (cal ? chosen && cal.day(chosen) : U().parseDate(chosen)) || new Date());
    let body = el.querySelector(".pk-cal-body");
    if (!body) body = el.appendChild(Object.assign(document.createElement("div"), { className: "pk-cal-body" }));
    const turned = () => {
      if (typeof o.onMonth === "function") o.onMonth(month);
    };
    const draw = (focusDay) => {
      body.innerHTML = monthGrid(month, { chosen, lunar: o.lunar, badge: o.badge, calendar: cal });
      const target = el.querySelector(`[data-day="${focusDay}"]`) || el.querySelector(".pk-day.on") ||
        el.querySelector(".pk-day.today") || el.querySelector(".pk-day:not(.dim)");
      if (target) {
        target.tabIndex = 0;
        target.focus();
      }
    };
    const move = (from, days, months) => {
      const d = U().parseDate(from);
      const next = months ? new Date(d.getFullYear(), d.getMonth() + months, Math.min(d.getDate(), 28)) : addDays(d, days);
      const key = U().fmtDate(next);
      if (next.getMonth() !== month.getMonth() || next.getFullYear() !== month.getFullYear()) {
        month = firstOfMonth(next);
        turned();
      }
      draw(key);
    };
    draw("");
    el.addEventListener("click", (e) => {
      const nav = e.target.closest("[data-month]");
      const day = e.target.closest("[data-day]");
      if (nav) {
        month = new Date(month.getFullYear(), month.getMonth() + Number(nav.dataset.month), 1);
        turned();
        draw("");
        // The redraw replaced the button; the focus stays on its successor.
        const again = el.querySelector(`[data-month="${nav.dataset.month}"]`);
        if (again) again.focus();
      } else if (day && day.dataset.value) {
        chosen = day.dataset.value;
        draw(day.dataset.day);
        if (typeof o.onPick === "function") o.onPick(chosen);
      }
    });
    el.addEventListener("keydown", (e) => {
      const day = e.target.closest && e.target.closest("[data-day]");
      if (!day) return;
      const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [-7, 0], ArrowDown: [7, 0], PageUp: [0, -1], PageDown: [0, 1] };
      if (!steps[e.key]) return;
      e.preventDefault();
      move(day.dataset.day, ...steps[e.key]);
    });
  }

  function date(anchor, options) {
    const o = options || {};
    return window.QM_DD.openPanel(anchor, {
      cls: "pk-pop pk-cal",
      label: "选择日期",
      align: o.align || "left",
      html: '<div class="pk-cal-body"></div>',
      onReady(el) {
        calendar(el, { value: o.value, lunar: o.lunar, calendar: o.calendar, onPick: (day) => finish(anchor, o.onPick, day) });
      },
    });
  }

  // ---- time ----

  function time(anchor, options) {
    const o = options || {};
    const step = Number(o.step) > 0 && Number(o.step) <= 60 ? Number(o.step) : 30;
    const clock = U().parseClock(o.value);
    const chosen = clock ? U().pad2(clock.h) + ":" + U().pad2(clock.m) : "";
    const slots = [];
    for (let m = 0; m < 24 * 60; m += step) slots.push(U().pad2(Math.floor(m / 60)) + ":" + U().pad2(m % 60));
    const rows = html`${option(html` data-time=""`, " pk-clear", false, o.clearLabel || "清除时刻")}${slots.map(
      (v) => option(html` data-time="${v}"`, "", v === chosen, v))}`;
    return window.QM_DD.openPanel(anchor, {
      cls: "pk-pop pk-times",
      role: "listbox",
      label: "选择时刻",
      align: o.align || "left",
      html: String(rows),
      onReady(el) {
        const on = el.querySelector(".pk-row.on");
        if (on) el.scrollTop = Math.max(0, on.offsetTop - SLOT_SCROLL_PX);
        (on || el.querySelector(".pk-row")).focus({ preventScroll: true });
        walkRows(el, ".pk-row");
        el.addEventListener("click", (e) => {
          const slot = e.target.closest("[data-time]");
          if (slot) finish(anchor, o.onPick, slot.dataset.time);
        });
      },
    });
  }

  // ---- priority ----

  function priorityDot(q) {
    const p = window.QM_TASKS.PRIORITIES[window.QM_TASKS.quadrant(q)];
    return html`<i class="prio-dot"${p.color ? html` style="background:${p.color}"` : ""}></i>`;
  }

  function priority(anchor, options) {
    const o = options || {};
    const value = window.QM_TASKS.quadrant(o.value);
    const rows = window.QM_TASKS.PRIORITIES.map((p) => option(html` data-q="${p.q}"`, "", p.q === value, html`${priorityDot(p.q)}${p.label}`));
    return window.QM_DD.openPanel(anchor, {
      cls: "pk-pop pk-prios",
      role: "listbox",
      label: "选择优先级",
      align: o.align || "left",
      html: String(html`${rows}`),
      onReady(el) {
        (el.querySelector(".pk-row.on") || el.querySelector(".pk-row")).focus();
        walkRows(el, ".pk-row");
        el.addEventListener("click", (e) => {
          const row = e.target.closest("[data-q]");
          if (row) finish(anchor, o.onPick, Number(row.dataset.q));
        });
      },
    });
  }

  window.QM_PICKERS = { date, calendar, time, priority, monthGrid, priorityDot };
})();
