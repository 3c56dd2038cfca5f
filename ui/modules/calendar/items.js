/* The calendar's reading of the task records: which day a task belongs to, its start and end
 * minute, the day items of every day (grouped once per stored list, not once per cell), the
 * on-screen filter and the tag colours.
 *
 * Records come from every client of the account, so any field may have the wrong type; a value
 * that does not read is treated as absent. Nothing here writes to a record: the derived values
 * are kept beside it (per record object, which the write actions never mutate). */
(function () {
  "use strict";

  const U = () => window.QM_UI;
  const text = (v) => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));

  // Many records share a clock time: each distinct text is read once.
  const MEMO_LIMIT = 20000;
  function memo(read) {
    const known = new Map();
    return (value) => {
      if (typeof value !== "string") return null;
      if (known.has(value)) return known.get(value);
      if (known.size >= MEMO_LIMIT) known.clear();
      const out = read(value);
      known.set(value, out);
      return out;
    };
  }

  const minuteOf = memo((clock) => {
    const c = U().parseClock(clock);
    return c ? c.h * 60 + c.m : null;
  });


  const derived = new WeakMap();

  /** The calendar's view of one record, or null when it takes no part (no id, no valid date).
   * The task's day, project and creation time are the shared task rules' (QM_TASKS.info), so the
   * calendar and the task list always agree on them. */
  function entryOf(task) {
    if (!task || typeof task !== "object" || !task.id) return null;
    if (derived.has(task)) return derived.get(task);
    const info = window.QM_TASKS.info(task);
    let entry = null;
    if (info.day) {
      const start = minuteOf(task.time);
      entry = {
        task,
        id: task.id,
        day: info.day,
        title: text(task.title),
        time: text(task.time), // as stored, for the block's tooltip
        start, // minutes after midnight, or null for an untimed task
        end: start === null ? null : minuteOf(task.endTime),
        tag: info.project,
        done: !!task.done,
        created: info.created,
      };
    }
    derived.set(task, entry);
    return entry;
  }

  /** Minutes a timed entry lasts: up to its end time when that is later than the start, else the
   * configured default. */
  function duration(entry, defaultMinutes) {
    return entry.end !== null && entry.end > entry.start ? entry.end - entry.start : defaultMinutes;
  }

  // Timed entries first by start minute, then untimed ones oldest first; the sort is stable, so
  // ties keep the stored order.
  function byDayOrder(a, b) {
    if ((a.start === null) !== (b.start === null)) return a.start === null ? 1 : -1;
    if (a.start !== null) return a.start - b.start;
    return a.created - b.created;
  }

  let lastList = null;
  let lastIndex = null;

  /** Map from "YYYY-MM-DD" to that day's entries in day order, built once per stored list. */
  function dayIndex(todos) {
    if (todos === lastList && lastIndex) return lastIndex;
    const index = new Map();
    for (const task of Array.isArray(todos) ? todos : []) {
      const entry = entryOf(task);
      if (!entry) continue;
      const list = index.get(entry.day);
      if (list) list.push(entry);
      else index.set(entry.day, [entry]);
    }
    for (const list of index.values()) list.sort(byDayOrder);
    lastList = todos;
    lastIndex = index;
    return index;
  }

  /** The on-screen filter: completed tasks when they are shown, and the selected tags if any. */
  function filterOf(prefs, selectedTags) {
    const tags = new Set(selectedTags || []);
    return (entry) => (prefs.showDone || !entry.done) && (tags.size === 0 || tags.has(entry.tag));
  }

  const NONE = Object.freeze([]);

  /** The day items of one day, as drawn and exported. */
  function dayItems(index, day, filter) {
    const list = index.get(day);
    return list ? list.filter(filter) : NONE;
  }

  /** Project names offered in the tag panel: the stored names, trimmed, without blanks or repeats. */
  function tagNames(mine) {
    const stored = mine && Array.isArray(mine.todoTags) ? mine.todoTags : [];
    const names = stored.filter((t) => typeof t === "string").map((t) => t.trim()).filter(Boolean);
    return [...new Set(names)];
  }

  /** Position of a tag in the accent list: a 31-multiplier hash over its UTF-16 code units,
   * kept to 32 bits, so the same tag has the same colour on every device. */
  function tagColorIndex(tag, count) {
    let h = 0;
    const s = text(tag).trim();
    for (let i = 0; i < s.length; i++) h = (Math.imul(h, 31) + s.charCodeAt(i)) >>> 0;
    return h % count;
  }

  function tagColor(tag) {
    const list = window.QM_THEME.ACCENT_LIST;
    return list[tagColorIndex(tag, list.length)].color;
  }

  /** How a bar or block is painted: a completed item struck through and dimmed (`done`), or in
   * the done colour (`done-ok`) when that is switched on; in tag mode a tagged item takes its
   * tag's colour, except when it is drawn in the done colour. */
  function look(entry, prefs) {
    const doneColour = entry.done && prefs.doneColor;
    return {
      cls: entry.done ? (prefs.doneColor ? "done-ok" : "done") : "",
      color: !doneColour && prefs.colorMode === "tag" && entry.tag ? tagColor(entry.tag) : "",
    };
  }

  window.QM_CAL_ITEMS = Object.freeze({
    entryOf,
    duration,
    dayIndex,
    filterOf,
    dayItems,
    tagNames,
    tagColorIndex,
    tagColor,
    look,
  });
})();
