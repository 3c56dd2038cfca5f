(function () {
  "use strict";
  // Where the matrix puts a task and which tasks it lists. A task's quadrant is its priority `q`
  // when it has one; otherwise its due moment against now decides: due today within the
  // `smartToday` hours is urgent and important (Ⅰ), due today but past or later is urgent only
  // (Ⅲ), due within the `smartOther` window of days is important (Ⅱ), anything else — no due
  // moment, a past day, further away — is neither (Ⅳ). Nothing is stored: the placement is worked
  // out on every drawing, against the clock of that moment.

  const QUADRANTS = Object.freeze([
    { q: 1, name: "重要且紧急", color: "#EF4444", numeral: "Ⅰ" },
    { q: 2, name: "重要不紧急", color: "#F59E0B", numeral: "Ⅱ" },
    { q: 3, name: "紧急不重要", color: "#10B981", numeral: "Ⅲ" },
    { q: 4, name: "不重要不紧急", color: "#3B82F6", numeral: "Ⅳ" },
  ].map((x) => Object.freeze(x)));
  // Days ahead that still count as important; "今天" takes in tomorrow too.
  const WINDOW_DAYS = Object.freeze({ 今天: 1, 明天: 2, 本周: 7 });

  const U = () => window.QM_UI;
  const T = () => window.QM_TASKS;
  const MINUTE = 60000;

  /** The quadrant record of 1–4, or null. */
  function quadrantInfo(q) {
    return QUADRANTS[q - 1] || null;
  }

  /** A moment's local day, worked out once per drawing, with the days ahead of each day string
   * seen so far (thousands of tasks share a few dozen days). */
  function clockOf(now) {
    const at = now instanceof Date ? now : new Date(now === undefined ? Date.now() : Number(now));
    const today = U().dateOnly(at);
    return { ms: at.getTime(), today, day: U().fmtDate(today), ahead: new Map() };
  }

  function daysFrom(clock, day) {
    let n = clock.ahead.get(day);
    if (n === undefined) {
      n = U().daysBetween(clock.today, U().parseDate(day));
      clock.ahead.set(day, n);
    }
    return n;
  }

  /** Quadrant 1–4 of a task under the thresholds of `prefs`, at `now` (ms, Date or a clockOf). */
  function quadrantOf(t, prefs, now) {
    const d = T().info(t);
    if (d.q) return d.q;
    if (d.due === null) return 4;
    const clock = now && now.today ? now : clockOf(now);
    if (d.day === clock.day) {
      const minutes = (d.due - clock.ms) / MINUTE;
      return minutes >= 0 && minutes <= Number(prefs.smartToday) * 60 ? 1 : 3;
    }
    const days = daysFrom(clock, d.day);
    const span = WINDOW_DAYS[prefs.smartOther] || 1;
    return days >= 0 && days <= span ? 2 : 4;
  }

  /** Whether a task's date passes the range filter; an undated task passes only "全部". */
  function inRange(t, range, now) {
    if (range === "全部" || !range) return true;
    const day = T().info(t).day;
    if (!day) return false;
    const clock = now && now.today ? now : clockOf(now);
    const ahead = daysFrom(clock, day);
    // Canonical "YYYY-MM-DD" strings: the same year and month share their first 4 and 7 characters.
    const sameYear = day.slice(0, 4) === clock.day.slice(0, 4);
    switch (range) {
      case "今天": return ahead === 0;
      case "未来3天": return ahead >= 0 && ahead <= 2;
      case "未来7天": return ahead >= 0 && ahead <= 6;
      case "本周": return ahead >= 0 && ahead <= 6 - clock.today.getDay(); // weeks end on Saturday
      case "本月": return day.slice(0, 7) === clock.day.slice(0, 7);
      case "未来30天": return ahead >= 0 && ahead <= 29;
      case "今年": return sameYear;
      default: return true;
    }
  }

  // Open tasks first; then by due moment, earliest first; then the rest by creation, newest first.
  function compare(a, b) {
    if (a.done !== b.done) return a.done ? 1 : -1;
    if (a.due !== null && b.due !== null) return a.due - b.due;
    if (a.due !== null) return -1;
    if (b.due !== null) return 1;
    return b.created - a.created;
  }

  /**
   * columns(list, prefs, now) → four lists of tasks, one per quadrant (index 0 is Ⅰ), each in
   * the matrix's order: the addressable tasks that pass `showDone`, the range and the project
   * filter `dir`.
   */
  function columns(list, prefs, now) {
    const clock = clockOf(now);
    const dir = typeof prefs.dir === "string" ? prefs.dir.trim() : "";
    const rows = [[], [], [], []];
    for (const t of T().records(list)) {
      const done = !!t.done;
      if (done && !prefs.showDone) continue;
      const d = T().info(t);
      if (dir && d.project !== dir) continue;
      if (!inRange(t, prefs.range, clock)) continue;
      rows[quadrantOf(t, prefs, clock) - 1].push({ t, done, due: d.due, created: d.created });
    }
    return rows.map((r) => r.sort(compare).map((x) => x.t));
  }

  window.QM_MATRIX_RULES = { QUADRANTS, WINDOW_DAYS, quadrantInfo, clockOf, quadrantOf, inRange, columns };
})();
