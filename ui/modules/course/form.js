(function () {
  "use strict";

  // The course form's working copy: one name, teacher, room and colour for the course, and a list
  // of time slots (weekday, periods, weeks). Saving turns every slot into its own course item.

  const T = () => window.QM_COURSE_TERM;
  const G = () => window.QM_COURSE_GRID;
  const A = () => window.QM_ACTIONS;

  const COURSES_MAX = 100;
  const NAME_MAX = 40;
  const DETAIL_MAX = 30;

  /** A slot moved inside the day: a start beyond `max` goes to it, the span shortened to fit. */
  function clampSlot(slot, max) {
    const whole = (v) => Math.max(1, Math.floor(Number(v)) || 1);
    const period = Math.min(whole(slot.period), max);
    const span = Math.min(whole(slot.span), max - period + 1);
    return { ...slot, period, span };
  }

  /** A new course: one slot at the add-mode cell (or today's weekday, period 1), every week. */
  function newDraft(table, cell, today) {
    const at = cell || { weekday: T().isoWeekday(today), period: 1 };
    // New courses take the colours in turn, so neighbours are told apart at a glance.
    const names = new Set(table.items.map((c) => c.name));
    return {
      id: "", name: "", teacher: "", room: "",
      color: G().COLORS[names.size % G().COLORS.length],
      slots: [clampSlot({ weekday: at.weekday, period: at.period, span: 1, weeks: "" }, G().maxPeriod(table))],
    };
  }

  /** An existing item with its own values as the only slot. */
  function draftFromItem(table, item) {
    const slot = { weekday: item.weekday, period: item.period, span: item.span, weeks: item.weeks };
    return {
      id: item.id, name: item.name, teacher: item.teacher, room: item.room, color: item.color,
      slots: [clampSlot(slot, G().maxPeriod(table))],
    };
  }

  /** "添加其他时段": a copy of the last slot. */
  const addSlot = (draft) => ({ ...draft, slots: [...draft.slots, { ...draft.slots[draft.slots.length - 1] }] });

  const removeSlot = (draft, index) =>
    draft.slots.length > 1 ? { ...draft, slots: draft.slots.filter((_, i) => i !== index) } : draft;

  /** The period sheet's choice: an end before the start is raised to it. */
  function withPeriods(slot, start, end) {
    const last = Math.max(start, end);
    return { ...slot, period: start, span: last - start + 1 };
  }

  const periodLabel = (slot) => `第${slot.period}节 到 第${slot.period + slot.span - 1}节`;
  const weeksLabel = (weeks, totalWeeks) => (weeks ? `第${weeks}周` : `第1-${totalWeeks}周`);

  /** The ready-made choices of the week-expression sheet. */
  function weekChoices(totalWeeks) {
    const all = `1-${totalWeeks}`;
    return [
      { label: "每周", value: "" },
      { label: `第${all}周`, value: all },
      { label: `第${all}周（单）`, value: `${all}单` },
      { label: `第${all}周（双）`, value: `${all}双` },
    ];
  }

  /**
   * Writes the form: { ok: true, ids } (the written items) or { ok: false, error } with nothing
   * written. When editing, the
   * first slot updates the edited item and further slots become new items.
   */
  function save(draft) {
    const name = String(draft.name || "").trim().slice(0, NAME_MAX);
    if (!name) return { ok: false, error: "先给课程起个名字" };
    const table = A().courseTable();
    const editing = draft.id ? table.items.find((c) => c.id === draft.id) : null;
    // An item deleted elsewhere while its form was open is added again rather than lost.
    const added = editing ? draft.slots.length - 1 : draft.slots.length;
    if (table.items.length + added > COURSES_MAX) return { ok: false, error: "课程最多 100 条" };
    const shared = {
      name,
      teacher: String(draft.teacher || "").trim().slice(0, DETAIL_MAX),
      room: String(draft.room || "").trim().slice(0, DETAIL_MAX),
      color: draft.color || "",
    };
    const ids = draft.slots.map((slot, i) => {
      const item = { ...shared, weekday: slot.weekday, period: slot.period, span: slot.span, weeks: slot.weeks || "" };
      if (i === 0 && editing) {
        A().updateCourse({ ...item, id: editing.id });
        return editing.id;
      }
      const added = A().addCourse(item);
      return added ? added.id : "";
    });
    return { ok: true, ids: ids.filter(Boolean) };
  }

  window.QM_COURSE_FORM = {
    NAME_MAX, DETAIL_MAX, clampSlot, newDraft, draftFromItem, addSlot, removeSlot, withPeriods,
    periodLabel, weeksLabel, weekChoices, save,
  };
})();
