(function () {
  "use strict";
  // The quick-add draft of the matrix — what the chips under the input hold: a quadrant, a day
  // with an optional clock time, a project, a repetition and a reminder — and the task a quick
  // add makes from the typed line and the draft. Pure: values in, values out.

  const REPEATS = Object.freeze(["不重复", "每天", "工作日", "每周", "每月"]);
  const REMINDERS = Object.freeze([["准时", 0], ["提前5分钟", 5], ["提前15分钟", 15], ["提前30分钟", 30], ["提前1小时", 60]]);

  const U = () => window.QM_UI;

  /** An empty draft: no quadrant, day, time, project, repetition or reminder. */
  function empty() {
    return { q: 0, date: "", time: "", tag: "", repeat: null, remindBefore: null };
  }

  /** The stored repetition of a label on a day ("YYYY-MM-DD"); null for "不重复" or no day. */
  function repeatRule(label, day) {
    const d = U().parseDate(day);
    if (!d) return null;
    switch (label) {
      case "每天": return { interval: 1, unit: "day", mode: "weekday" };
      case "工作日": return { interval: 1, unit: "week", mode: "weekday", weekdays: [1, 2, 3, 4, 5] };
      case "每周": return { interval: 1, unit: "week", mode: "weekday", weekdays: [d.getDay()] };
      case "每月": return { interval: 1, unit: "month", mode: "monthDay", monthDays: [d.getDate()] };
      default: return null;
    }
  }

  /** Minutes before the due moment for a reminder label, or null for an unknown one. */
  function remindMinutes(label) {
    const row = REMINDERS.find((r) => r[0] === label);
    return row ? row[1] : null;
  }

  /**
   * What "确定" of the time picker sets in the draft, from the picker's state { date, timeOn,
   * time, repeat, remind }: the day; the time only with the switch on and a day; the repetition
   * only with a day; the reminder only with a day and a time (it counts from the due moment).
   */
  function fromPicker(p) {
    const date = U().parseDate(p.date) ? p.date : "";
    const clock = p.timeOn && date ? U().parseClock(p.time) : null;
    const time = clock ? U().pad2(clock.h) + ":" + U().pad2(clock.m) : "";
    return {
      date,
      time,
      repeat: repeatRule(p.repeat, date),
      remindBefore: date && time ? remindMinutes(p.remind) : null,
    };
  }

  /**
   * The new task of a quick add, or null for a blank line. `opts`: { nlpTime, nlpStrip, dir,
   * parse(text) } — the parser settings, the project filter of the matrix, the time parser.
   * The parser's day and time fill in only what the draft leaves open; the draft's quadrant,
   * project, repetition and reminder apply as chosen. With no project chosen the task goes to the
   * project the matrix is filtered to, so it stays in sight.
   */
  function quickAddTask(text, draft, opts) {
    const line = typeof text === "string" ? text.trim() : "";
    if (!line) return null;
    const o = opts || {};
    let title = line;
    let date = "";
    let time = "";
    const hit = o.nlpTime && typeof o.parse === "function" ? o.parse(line) : null;
    if (hit && (hit.date || hit.time)) {
      if (o.nlpStrip && hit.title) title = hit.title;
      date = hit.date || "";
      time = hit.time || "";
    }
    if (draft.date) date = draft.date;
    if (draft.time) time = draft.time;
    const task = { title, date, time };
    const q = window.QM_TASKS.quadrant(draft.q);
    if (q) task.q = q;
    const tag = draft.tag || (typeof o.dir === "string" ? o.dir.trim() : "");
    if (tag) task.tag = tag;
    if (typeof draft.remindBefore === "number" && draft.date && draft.time) task.remindBefore = draft.remindBefore;
    if (draft.repeat) task.repeat = draft.repeat;
    return task;
  }

  /** The toast after a quick add: the chosen quadrant, or that the matrix places it. */
  function addedToast(draft) {
    const info = window.QM_MATRIX_RULES.quadrantInfo(window.QM_TASKS.quadrant(draft.q));
    return "已添加 · " + (info ? info.name : "自动判定");
  }

  /** The draft of the new-task editor: the given quadrant, the draft's day and with it its time,
   * and the project. */
  function editorDraft(draft, q, tag) {
    const out = {};
    if (q) out.q = q;
    if (draft.date) {
      out.date = draft.date;
      if (draft.time) out.time = draft.time;
    }
    if (tag) out.tag = tag;
    return out;
  }

  window.QM_MATRIX_DRAFT = { REPEATS, REMINDERS, empty, repeatRule, remindMinutes, fromPicker, quickAddTask, addedToast, editorDraft };
})();
