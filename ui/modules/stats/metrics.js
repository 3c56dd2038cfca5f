/* What the statistics dashboard shows, as plain data: the metric cards and chart series of each
 * tab for one period. Reads a snapshot of the synced tasks, goals and pomodoro data plus this
 * machine's pause records; everything written by other clients is read defensively (unreadable
 * dates, sessions and goals are left out, nothing throws). */
(function () {
  "use strict";

  const QUADRANTS = [
    { q: 1, name: "重要且紧急", color: "#EF4444" },
    { q: 2, name: "重要不紧急", color: "#F59E0B" },
    { q: 3, name: "紧急不重要", color: "#10B981" },
    { q: 4, name: "不重要不紧急", color: "#3B82F6" },
  ];
  // Card descriptions name the period: "本周完成的待办" for the current one, "当周…" for others.
  const OTHER_PREFIX = { day: "当日", week: "当周", month: "当月", year: "当年" };
  const HEAT_ROWS = ["一", "", "三", "", "五", "", "日"];

  const P = () => window.QM_STATS_PERIODS;
  const F = () => window.QM_FOCUS;
  const UI = () => window.QM_UI;
  const { isObj } = window.QM_VALUES;
  const listOf = (v) => (Array.isArray(v) ? v.filter(isObj) : []);
  const pctText = (part, whole) => `${F().pct(part, whole)}%`;

  // Derived values are cached per stored record: the write actions replace a record on every
  // change and never edit one in place, so a period switch over a year of check-ins of 200 goals
  // reads each goal's days once.
  const canonical = new Map(); // stored day text → "YYYY-MM-DD", or "" when it does not parse
  const goalCache = new WeakMap();

  function dayOf(text) {
    if (typeof text !== "string") return "";
    let out = canonical.get(text);
    if (out === undefined) {
      const d = UI().parseDate(text);
      out = d ? UI().fmtDate(d) : "";
      canonical.set(text, out);
    }
    return out;
  }

  /** A goal as the tabs read it: its name, emoji and the set of days it was checked in. */
  function goalOf(g) {
    let out = goalCache.get(g);
    if (out) return out;
    const days = new Set();
    for (const c of Array.isArray(g.checkins) ? g.checkins : []) {
      const d = dayOf(c);
      if (d) days.add(d);
    }
    out = { name: typeof g.name === "string" && g.name.trim() ? g.name : "未命名目标", emoji: typeof g.emoji === "string" ? g.emoji : "", days };
    goalCache.set(g, out);
    return out;
  }

  /** The synced fields in the shape the tabs count with. */
  function prepare(data) {
    const T = window.QM_TASKS;
    const tasks = T.records(data.todos).map((t) => {
      const info = T.info(t); // canonical day and quadrant, cached per record
      return { day: info.day, q: info.q, done: t.done === true, doneAt: typeof t.doneAt === "number" && t.doneAt > 0 ? t.doneAt : 0 };
    });
    const goals = listOf(data.goals).filter((g) => g.id !== undefined && g.id !== null && g.id !== "").map(goalOf);
    const sessions = F().focusSessions(data.pomodoro);
    return { tasks, goals, sessions, focusMin: F().focusMinOf(data.pomodoro), records: isObj(data.records) ? data.records : {} };
  }

  /** Index of the bucket holding instant t, or -1 (buckets are contiguous and ascending). */
  function bucketAt(buckets, t) {
    if (!buckets.length || t < buckets[0].start || t >= buckets[buckets.length - 1].end) return -1;
    let lo = 0;
    let hi = buckets.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (buckets[mid].start <= t) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  /** Index of the day bucket holding a canonical day string, or -1. */
  function bucketOfDay(buckets, key) {
    if (!key || !buckets.length || key < buckets[0].firstDay || key > buckets[buckets.length - 1].lastDay) return -1;
    let lo = 0;
    let hi = buckets.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (buckets[mid].firstDay <= key) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  const inRange = (range, key) => key !== "" && key >= range.firstDay && key <= range.lastDay;

  function doneIn(task, range) {
    if (!task.done) return false;
    if (task.doneAt) return task.doneAt >= range.start && task.doneAt < range.end;
    return inRange(range, task.day);
  }

  /** Month (0–11) in `year` in which a done task was completed, or -1. */
  function doneMonth(task, year) {
    if (!task.done) return -1;
    if (task.doneAt) {
      const d = new Date(task.doneAt);
      return d.getFullYear() === year ? d.getMonth() : -1;
    }
    return task.day && Number(task.day.slice(0, 4)) === year ? Number(task.day.slice(5, 7)) - 1 : -1;
  }

  /** Streak of a goal's check-in days, by the check-in view's rule (ending today or yesterday). */
  const streak = (days, now) => window.QM_CHECKIN_RULES.streakOf(days, UI().fmtDate(new Date(now)));

  /** Where the tabs look: the anchor, its range and label, and the prefix the cards use. */
  function periodOf(kind, offset, now) {
    const anchor = P().statsAnchor(kind, offset, now);
    const current = (Math.trunc(offset) || 0) === 0;
    const info = P().PERIODS.find((p) => p.id === kind) || P().PERIODS[1];
    return {
      kind, offset, now, anchor,
      year: anchor.getFullYear(),
      range: P().statsRange(kind, anchor),
      label: P().statsPeriodLabel(kind, anchor),
      prefix: current ? info.prefix : OTHER_PREFIX[kind],
    };
  }

  const series = (buckets, values) => ({ labels: buckets.map((b) => b.label), subs: buckets.map((b) => b.sub), values });

  function focusTrend(sessions, buckets) {
    const counts = buckets.map(() => 0);
    const minutes = buckets.map(() => 0);
    for (const s of sessions) {
      const i = bucketAt(buckets, s.at);
      if (i < 0) continue;
      counts[i]++;
      minutes[i] += s.min;
    }
    return { counts, minutes };
  }

  function overview(d, period) {
    const { tasks, goals, sessions } = d;
    const today = UI().fmtDate(new Date(period.now));
    const doneInRange = tasks.filter((t) => doneIn(t, period.range)).length;
    const checkedToday = goals.filter((g) => g.days.has(today)).length;
    const totalMin = sessions.reduce((s, x) => s + x.min, 0);
    const doneAll = tasks.filter((t) => t.done).length;

    const doneByMonth = Array(12).fill(0);
    for (const t of tasks) {
      const m = doneMonth(t, period.year);
      if (m >= 0) doneByMonth[m]++;
    }
    const months = P().monthBuckets(period.year);
    const trend = P().trendBuckets(period.kind, period.anchor);
    const hitsByMonth = Array(12).fill(0);
    const yearText = String(period.year);
    for (const g of goals) for (const day of g.days) if (day.startsWith(yearText)) hitsByMonth[Number(day.slice(5, 7)) - 1]++;
    const rings = months.map((b, i) => {
      const capacity = goals.length * UI().daysBetween(b.start, b.end);
      const rate = capacity ? hitsByMonth[i] / capacity : 0;
      return { caption: `${i + 1}月`, rate, fill: Math.min(1, rate), pct: Math.round(rate * 100) };
    });
    return {
      cards: [
        { label: "待办完成数", desc: `${period.prefix}完成的待办`, value: String(doneInRange) },
        { label: "今日打卡率", desc: "今日目标完成占比", value: pctText(checkedToday, goals.length) },
        { label: "专注总时长", desc: "历史累计专注时长", value: F().fmtMinutes(totalMin) },
        { label: "累计完成率", desc: "全部待办完成占比", value: pctText(doneAll, tasks.length) },
      ],
      doneByMonth: series(months, doneByMonth),
      focusMinutes: series(trend, focusTrend(sessions, trend).minutes),
      rings,
    };
  }

  function schedule(d, period) {
    const today = UI().fmtDate(new Date(period.now));
    const inPeriod = d.tasks.filter((t) => inRange(period.range, t.day));
    const done = inPeriod.filter((t) => t.done).length;
    const overdue = inPeriod.filter((t) => !t.done && t.day < today).length;
    const months = P().monthBuckets(period.year);
    const datedByMonth = Array(12).fill(0);
    const yearText = String(period.year);
    for (const t of d.tasks) if (t.day.startsWith(yearText)) datedByMonth[Number(t.day.slice(5, 7)) - 1]++;
    const byQuadrant = QUADRANTS.map((x) => ({ ...x, count: inPeriod.filter((t) => t.q === x.q).length }));
    return {
      cards: [
        { label: "已完成", desc: "区间内已完成任务", value: String(done) },
        { label: "应完成", desc: "区间内到期任务", value: String(inPeriod.length) },
        { label: "已逾期", desc: "已过截止日未完成", value: String(overdue) },
        { label: "完成率", desc: "已完成 / 应完成", value: pctText(done, inPeriod.length) },
      ],
      datedByMonth: series(months, datedByMonth),
      donut: { total: inPeriod.length, quadrants: byQuadrant },
    };
  }

  /** The year heat map: Monday-first weeks as columns, a level 0–4 per day by the share of goals hit. */
  function heatMap(goals, year) {
    const first = new Date(year, 0, 1);
    const leading = (first.getDay() + 6) % 7;
    const days = UI().daysBetween(first, new Date(year + 1, 0, 1));
    const hits = new Map();
    const yearText = String(year);
    for (const g of goals) for (const day of g.days) if (day.startsWith(yearText)) hits.set(day, (hits.get(day) || 0) + 1);
    const n = goals.length;
    const cells = [];
    const months = [];
    for (let i = 0; i < days; i++) {
      const date = new Date(year, 0, 1 + i);
      const key = UI().fmtDate(date);
      const h = hits.get(key) || 0;
      const level = h ? Math.min(4, Math.max(1, Math.ceil((h / n) * 4))) : 0;
      cells.push({ date: key, hits: h, level, tip: `${key} · ${h}/${n}` });
      if (date.getDate() === 1) months.push({ label: `${date.getMonth() + 1}月`, column: Math.floor((leading + i) / 7) });
    }
    const columns = Math.ceil((leading + days) / 7);
    for (const m of months) m.at = m.column / columns;
    return { year, leading, columns, rows: HEAT_ROWS, cells, months };
  }

  function checkin(d, period) {
    const buckets = P().checkinBucketsOf(period.kind, period.anchor);
    const unit = period.kind === "year" ? "个月" : "天";
    const rows = d.goals.map((g) => {
      const hitBuckets = new Set();
      for (const day of g.days) {
        const i = bucketOfDay(buckets, day);
        if (i >= 0) hitBuckets.add(i);
      }
      const hits = hitBuckets.size;
      const pct = F().pct(hits, buckets.length);
      return { name: g.name, emoji: g.emoji, hits, buckets: buckets.length, unit, pct, text: `${hits}/${buckets.length} ${unit} · ${pct}%` };
    });
    const hits = rows.reduce((s, r) => s + r.hits, 0);
    const best = d.goals.reduce((m, g) => Math.max(m, streak(g.days, period.now)), 0);
    return {
      cards: [
        { label: "打卡率", desc: `${period.prefix}目标完成占比`, value: pctText(hits, d.goals.length * buckets.length) },
        { label: "已打卡", desc: `${period.prefix}累计打卡次数`, value: String(hits) },
        { label: "目标数", desc: "进行中的打卡习惯", value: String(d.goals.length) },
        { label: "最高连续", desc: "最长连续打卡天数", value: String(best) },
      ],
      heatTitle: `${period.year} 年打卡详情`,
      heat: heatMap(d.goals, period.year),
      rows,
    };
  }

  function focus(d, period) {
    const inPeriod = d.sessions.filter((s) => s.at >= period.range.start && s.at < period.range.end);
    const m = F().metrics(inPeriod, d.focusMin, d.records);
    const trend = P().trendBuckets(period.kind, period.anchor);
    const { counts, minutes } = focusTrend(inPeriod, trend);
    return {
      cards: [
        { label: `${period.prefix}番茄数`, desc: "这一档完成的番茄总数量", value: String(m.count) },
        { label: "专注时长", desc: "番茄钟记录的总时长", value: F().fmtMinutes(m.minutes) },
        { label: "番茄完成率", desc: "达到设定时长的番茄占比", value: `${m.completeRate}%` },
        { label: "专注率", desc: "一次都没暂停过的番茄占比", value: `${m.focusRate}%` },
        { label: "平均暂停次数", desc: "平均每个番茄暂停的次数", value: String(m.avgPauses) },
        { label: "平均暂停时长", desc: "平均每个番茄暂停了多久", value: F().fmtMinutes(m.avgPauseMin) },
      ],
      counts: series(trend, counts),
      minutes: series(trend, minutes),
    };
  }

  const TABS = [
    { id: "overview", name: "总览", build: overview },
    { id: "schedule", name: "日程", build: schedule },
    { id: "checkin", name: "打卡", build: checkin },
    { id: "focus", name: "专注", build: focus },
  ];

  /**
   * Everything one tab shows for one period. `data` holds `todos`, `goals`, `pomodoro` (the synced
   * values) and `records` (this machine's pause records).
   */
  function tabData(tab, data, kind, offset, now = Date.now()) {
    const period = periodOf(kind, offset, now);
    const def = TABS.find((t) => t.id === tab) || TABS[0];
    return { period, ...def.build(prepare(data), period) };
  }

  window.QM_STATS_METRICS = { TABS, QUADRANTS, tabData, streak, bucketAt };
})();
