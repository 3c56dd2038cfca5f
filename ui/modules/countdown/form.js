/* The anniversary / birthday editor without its page: the choices it offers, the form values of
 * a record, switching a chosen date between the solar and the lunar calendar, the lunar mode of
 * the date popover, and the one write each save makes. */
(function () {
  "use strict";

  const UI = () => window.QM_UI;
  const pad = (n, width) => String(n).padStart(width, "0");

  const REMIND_CHOICES = Object.freeze([-1, 0, 1, 3, 7]);
  const GENDERS = Object.freeze([[0, "不填"], [1, "男"], [2, "女"]].map(Object.freeze));
  const REMIND_TIMES = Object.freeze(Array.from({ length: 48 }, (_, i) => `${pad(i >> 1, 2)}:${i % 2 ? "30" : "00"}`));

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

  function safeLunar(d) {
    try {
      return window.QM_LUNAR && d ? window.QM_LUNAR.solarToLunar(d) : null;
    } catch (e) {
      return null;
    }
  }

  /** The lunar date of a solar day, leap flag dropped; null outside the lunar table. */
  function lunarOfDay(date) {
    const ld = safeLunar(date);
    return ld ? lunarString(ld) : null;
  }

  /** A chosen date carried over when the calendar changes; unchanged when it has no counterpart. */
  function switchCalendar(date, toLunar) {
    if (!date) return date;
    if (toLunar) return lunarOfDay(UI().parseDate(date)) || date;
    const ymd = split(date);
    const solar = ymd && UI().lunarToSolar(ymd[0], ymd[1], ymd[2]);
    return solar ? UI().fmtDate(solar) : date;
  }

  /** The date popover in lunar mode, for the kit's date picker: the cells are still solar days,
   *  each standing for its lunar date ("Y-MM-DD", the leap flag dropped) with its lunar day name
   *  beneath; it opens on the solar month of lunar Y-M-min(D, 15), and its title names the lunar
   *  month of the shown month's 15th. */
  const LUNAR_CALENDAR = Object.freeze({
    value: (day) => lunarOfDay(day) || "",
    day(value) {
      const ymd = split(value);
      return ymd ? UI().lunarToSolar(ymd[0], ymd[1], Math.min(ymd[2], 15)) : null;
    },
    label: (day) => UI().lunarDayLabel(day),
    title(first) {
      const probe = safeLunar(new Date(first.getFullYear(), first.getMonth(), 15));
      const names = window.QM_LUNAR && window.QM_LUNAR.LUNAR_MONTH_FULL_CN;
      if (!probe || !names) return `${pad(first.getFullYear(), 4)}.${pad(first.getMonth() + 1, 2)}`;
      return `农历 ${probe.year}年${probe.isLeap ? "闰" : ""}${names[probe.month - 1]}`;
    },
  });

  window.QM_COUNTDOWN_FORM = Object.freeze({
    REMIND_CHOICES, GENDERS, REMIND_TIMES, LUNAR_CALENDAR,
    formOf, saveCall, switchCalendar,
  });
})();
