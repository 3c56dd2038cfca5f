/* Geometry of the time axis (day, three-day and week views): hour rows with their start and end
 * marks, task blocks, the current-time line, the first scroll position and the hour under a
 * click. Pixel values are the layout's own; the drawing code only places what it gets here. */
(function () {
  "use strict";

  const HOUR_PX = 70;
  const RULER_PX = 53;
  const HEAD_PX = 70;
  const MIN_BLOCK_PX = 20;
  const MIN_COLUMN_PX = 48;
  const MAX_MARKS = 2;

  const U = () => window.QM_UI;
  const Items = () => window.QM_CAL_ITEMS;

  const clockText = (minute) => U().pad2(Math.floor(minute / 60)) + ":" + U().pad2(minute % 60);
  const hourLabel = (hour) => U().pad2(hour) + ":00";

  /** The block of a timed entry whose start lies inside the axis, else null. Overlapping blocks
   * are not laid out side by side: each spans the column. */
  function block(entry, prefs) {
    if (entry.start === null) return null;
    const hours = entry.start / 60;
    if (hours < prefs.hourStart || hours >= prefs.hourEnd) return null;
    const minutes = Items().duration(entry, prefs.defaultMinutes);
    return {
      top: (hours - prefs.hourStart) * HOUR_PX,
      height: Math.max(MIN_BLOCK_PX, Math.round((minutes / 60) * HOUR_PX)),
    };
  }

  /** One row per hour of the axis, each with up to two extra marks: the start and end times of
   * the visible timed entries (inside the axis range or not) that fall in that hour, in entry
   * order, without repeats and without one equal to the row's own label. */
  function hourRows(entries, prefs) {
    const marks = new Map();
    const add = (minute) => {
      const hour = Math.floor(minute / 60);
      if (hour < prefs.hourStart || hour >= prefs.hourEnd) return;
      const mark = clockText(minute);
      const list = marks.get(hour) || [];
      if (list.length < MAX_MARKS && mark !== hourLabel(hour) && !list.includes(mark)) list.push(mark);
      marks.set(hour, list);
    };
    for (const entry of entries) {
      if (entry.start === null) continue;
      add(entry.start);
      add(entry.start + Items().duration(entry, prefs.defaultMinutes));
    }
    const rows = [];
    for (let hour = prefs.hourStart; hour < prefs.hourEnd; hour++) {
      rows.push({ hour, label: hourLabel(hour), marks: marks.get(hour) || [] });
    }
    return rows;
  }

  const hasTimed = (entries) => entries.some((e) => e.start !== null);

  const minuteOfDay = (now) => now.getHours() * 60 + now.getMinutes();

  /** Top of the current-time line, or null when today is not shown or now lies off the axis. */
  function nowLineTop(days, now, prefs) {
    const today = U().fmtDate(now);
    if (!days.some((d) => U().fmtDate(d) === today)) return null;
    const hours = minuteOfDay(now) / 60;
    if (hours < prefs.hourStart || hours >= prefs.hourEnd) return null;
    return (hours - prefs.hourStart) * HOUR_PX;
  }

  /** Scroll position of a first drawing: the hour before the current one at the top. */
  function firstScrollTop(now, prefs) {
    return Math.max(0, (now.getHours() - 1 - prefs.hourStart) * HOUR_PX);
  }

  /** The whole hour at a vertical position in a column, kept on the axis. */
  function hourAt(y, prefs) {
    const minutes = (y / HOUR_PX) * 60 + prefs.hourStart * 60;
    const hour = Math.floor(minutes / 60);
    return Math.min(prefs.hourEnd - 1, Math.max(prefs.hourStart, hour));
  }

  window.QM_CAL_AXIS = Object.freeze({
    HOUR_PX,
    RULER_PX,
    HEAD_PX,
    MIN_BLOCK_PX,
    MIN_COLUMN_PX,
    clockText,
    hourLabel,
    block,
    hourRows,
    hasTimed,
    nowLineTop,
    firstScrollTop,
    hourAt,
  });
})();
