/* The anniversary / birthday editor without its page: the choices it offers, the form values of
 * a record, switching a chosen date between the solar and the lunar calendar, the month grid of
 * the date popover, and the one write each save makes. */
(function () {
  "use strict";

  const UI = () => window.QM_UI;
  const pad = (n, width) => String(n).padStart(width, "0");

  const REMIND_CHOICES = Object.freeze([-1, 0, 1, 3, 7]);
  const GENDERS = Object.freeze([[0, "不填"], [1, "男"], [2, "女"]].map(Object.freeze));
  const REMIND_TIMES = Object.freeze(Array.from({ length: 48 }, (_, i) => `${pad(i >> 1, 2)}:${i % 2 ? "30" : "00"}`));
  const WEEK_HEAD = Object.freeze(["日", "一", "二", "三", "四", "五", "六"]);

  /** The editor's values for a list record, or for a new record of `type`. */
  function formOf(rec, type) {
    if (rec) {
      return {
        type: rec.type, id: rec.id, title: rec.title, date: rec.date, lunar: rec.lunar, yearly: rec.yearly,
        pinned: rec.pinned, note: rec.note, remindDays: rec.remindDays, remindTime: rec.remindTime,
        gender: rec.gender, phone: rec.phone,
      };
    }
    return {
      type: type === "birthday" ? "birthday" : "anniversary", id: null, title: "", date: "", lunar: false,
      yearly: true, pinned: false, note: "", remindDays: -1, remindTime: "09:00", gender: 0, phone: "",
    };
  }

  /** The one action a save makes: { error } keeps the dialog open with that toast; otherwise
   *  { action, args, toast } for `QM_ACTIONS[action](...args)`. An edited anniversary states
   *  every optional key it keeps (the action switches off the ones left out); null removes. */
  function saveCall(form) {
    const title = String(form.title || "").trim();
    if (!title) return { error: "先把名称写上" };
    const date = String(form.date || "").trim();
    if (!date) return { error: "请选择日期" };
    const lunar = Boolean(form.lunar);
    const remindDays = Number.isFinite(form.remindDays) ? form.remindDays : -1;
    const remindTime = UI().parseClock(form.remindTime) ? form.remindTime : "09:00";
    const isNew = form.id === null || form.id === undefined;
    if (form.type === "birthday") {
      const common = {
        date, lunar, gender: [1, 2].includes(form.gender) ? form.gender : 0, phone: String(form.phone || "").trim(),
        remind: remindDays >= 0, remindTime,
      };
      return isNew
        ? { action: "addRecord", args: ["birthday", { title, ...common }], toast: "已创建" }
        : { action: "updateRecord", args: ["birthday", form.id, { person: title, ...common }], toast: "已保存" };
    }
    const note = String(form.note || "").trim();
    if (isNew) {
      const patch = { title, date, lunar, yearly: Boolean(form.yearly), pinned: false, note, remindDays, remindTime };
      return { action: "addRecord", args: ["anniversary", patch], toast: "已创建" };
    }
    const patch = {
      title, date,
      calendar: lunar ? "lunar" : null,
      repeat: form.yearly ? "yearly" : null,
      pinned: form.pinned ? true : null,
      note: note || null,
      remindDays, remindTime,
    };
    return { action: "updateRecord", args: ["anniversary", form.id, patch], toast: "已保存" };
  }

  const split = (s) => window.QM_COUNTDOWN_RECORDS.splitDate(s);
  const lunarString = (ld) => `${pad(ld.year, 4)}-${pad(ld.month, 2)}-${pad(ld.day, 2)}`;

  /** The lunar date of a solar day, leap flag dropped; null outside the lunar table. */
  function lunarOfDay(date) {
    const L = window.QM_LUNAR;
    try {
      const ld = L && date ? L.solarToLunar(date) : null;
      return ld ? lunarString(ld) : null;
    } catch (e) {
      return null;
    }
  }

  /** A chosen date carried over when the calendar changes; unchanged when it has no counterpart. */
  function switchCalendar(date, toLunar) {
    if (!date) return date;
    if (toLunar) return lunarOfDay(UI().parseDate(date)) || date;
    const ymd = split(date);
    const solar = ymd && UI().lunarToSolar(ymd[0], ymd[1], ymd[2]);
    return solar ? UI().fmtDate(solar) : date;
  }

  /** { year, month } (month 1–12) of the solar month the date popover opens on. */
  function openingMonth(value, lunar, today) {
    let d = null;
    if (lunar) {
      const ymd = split(value);
      d = ymd && UI().lunarToSolar(ymd[0], ymd[1], Math.min(ymd[2], 15));
    } else {
      d = UI().parseDate(value);
    }
    const at = d || today;
    return { year: at.getFullYear(), month: at.getMonth() + 1 };
  }

  function shiftMonth(view, delta) {
    const d = new Date(view.year, view.month - 1 + delta, 1);
    return { year: d.getFullYear(), month: d.getMonth() + 1 };
  }

  /** The popover's month: its title and 42 day cells from the Sunday on or before the 1st. A
   *  cell's value is what choosing it stores: the solar day, or in lunar mode that day's lunar
   *  date ("" where the lunar table ends, and the cell cannot be chosen). */
  function monthGrid(view, lunar, value, today) {
    const first = new Date(view.year, view.month - 1, 1);
    const todayStr = UI().fmtDate(today);
    let title = `${pad(view.year, 4)}.${pad(view.month, 2)}`;
    if (lunar) {
      const probe = safeLunar(new Date(view.year, view.month - 1, 15));
      const names = window.QM_LUNAR ? window.QM_LUNAR.LUNAR_MONTH_FULL_CN : null;
      title = probe && names ? `农历 ${probe.year}年${probe.isLeap ? "闰" : ""}${names[probe.month - 1]}` : title;
    }
    const cells = [];
    for (let i = 0; i < 42; i++) {
      const d = new Date(view.year, view.month - 1, 1 - first.getDay() + i);
      const solar = UI().fmtDate(d);
      const cellValue = lunar ? lunarOfDay(d) || "" : solar;
      cells.push({
        date: solar,
        day: d.getDate(),
        inMonth: d.getMonth() === view.month - 1,
        label: lunar ? UI().lunarDayLabel(d) : "",
        value: cellValue,
        selected: cellValue !== "" && cellValue === value,
        today: solar === todayStr,
      });
    }
    return { title, cells };
  }

  function safeLunar(d) {
    try {
      return window.QM_LUNAR ? window.QM_LUNAR.solarToLunar(d) : null;
    } catch (e) {
      return null;
    }
  }

  window.QM_COUNTDOWN_FORM = Object.freeze({
    REMIND_CHOICES, GENDERS, REMIND_TIMES, WEEK_HEAD,
    formOf, saveCall, switchCalendar, openingMonth, shiftMonth, monthGrid,
  });
})();
