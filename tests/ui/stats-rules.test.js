"use strict";
// Statistics rules at fixed clocks, in a time zone with daylight saving: periods and buckets, each
// tab's metrics on a small fixture with the wrong types other clients may write, chart geometry.
process.env.TZ = "Europe/Berlin";
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage } = require("./harness");

const SCRIPTS = ["kit/icons.js", "kit/ui/", "lib/tasks.js", "lib/chart.js", "lib/focus.js", "modules/checkin/rules.js", "modules/stats/periods.js", "modules/stats/metrics.js"];
const plain = (v) => JSON.parse(JSON.stringify(v));

function page(now) {
  const p = createPage({ now, scripts: SCRIPTS });
  const w = p.window;
  return { p, w, P: w.QM_STATS_PERIODS, M: w.QM_STATS_METRICS, C: w.QM_CHART, F: w.QM_FOCUS, U: w.QM_UI };
}

test("anchors, ranges and labels of every kind at offsets −1, 0, +1 across month and year ends", () => {
  const cases = [
    // now, kind, offset → first day, last day, label
    [new Date(2026, 0, 1, 12), [
      ["day", -1, "2025-12-31", "2025-12-31", "2025年12月31日"],
      ["day", 0, "2026-01-01", "2026-01-01", "2026年1月1日"],
      ["day", 1, "2026-01-02", "2026-01-02", "2026年1月2日"],
      ["week", -1, "2025-12-22", "2025-12-28", "2025年第52周"],
      ["week", 0, "2025-12-29", "2026-01-04", "2026年第1周"],
      ["week", 1, "2026-01-05", "2026-01-11", "2026年第2周"],
      ["month", -1, "2025-12-01", "2025-12-31", "2025年12月"],
      ["month", 0, "2026-01-01", "2026-01-31", "2026年1月"],
      ["month", 1, "2026-02-01", "2026-02-28", "2026年2月"],
      ["year", -1, "2025-01-01", "2025-12-31", "2025年"],
      ["year", 0, "2026-01-01", "2026-12-31", "2026年"],
      ["year", 1, "2027-01-01", "2027-12-31", "2027年"],
    ]],
    // The last day of a long month in a leap year: months step by calendar month, not 31 days.
    [new Date(2024, 2, 31, 23, 59), [
      ["day", 1, "2024-04-01", "2024-04-01", "2024年4月1日"],
      ["week", 0, "2024-03-25", "2024-03-31", "2024年第13周"],
      ["month", -1, "2024-02-01", "2024-02-29", "2024年2月"],
      ["month", 1, "2024-04-01", "2024-04-30", "2024年4月"],
      ["month", -13, "2023-02-01", "2023-02-28", "2023年2月"],
    ]],
  ];
  for (const [now, rows] of cases) {
    const { p, P, U } = page(now.getTime());
    for (const [kind, offset, first, last, label] of rows) {
      const anchor = P.statsAnchor(kind, offset, now.getTime());
      const range = P.statsRange(kind, anchor);
      const name = `${U.fmtDate(now)} ${kind} ${offset}`;
      assert.deepEqual([range.firstDay, range.lastDay, P.statsPeriodLabel(kind, anchor)], [first, last, label], name);
      assert.equal(range.start, new Date(first + "T00:00").getTime(), name);
      const next = new Date(last + "T00:00");
      next.setDate(next.getDate() + 1);
      assert.equal(range.end, next.getTime(), name);
    }
    p.close();
  }
  // ISO week numbers at the year boundary, and the day of the spring-forward change (23 hours).
  const { p, P } = page(Date.UTC(2026, 0, 1));
  assert.equal(P.statsPeriodLabel("week", new Date(2024, 11, 30)), "2025年第1周");
  assert.equal(P.statsPeriodLabel("week", new Date(2027, 0, 1)), "2026年第53周");
  const spring = P.statsRange("day", new Date(2026, 2, 29));
  assert.equal(spring.end - spring.start, 23 * 3600000);
  p.close();
});

test("trend and check-in buckets: counts, labels and second lines per kind", () => {
  const { p, P } = page(new Date(2026, 1, 11).getTime());
  const labels = (kind, a) => plain(P.trendBuckets(kind, a).map((b) => b.label));
  const hours = labels("day", new Date(2026, 1, 11));
  assert.equal(hours.length, 24);
  assert.deepEqual(hours.flatMap((l, i) => (l ? [[i, l]] : [])), [[0, "0"], [6, "6"], [12, "12"], [18, "18"]]);
  const week = P.trendBuckets("week", new Date(2026, 1, 11));
  assert.deepEqual(plain(week.map((b) => b.label)), ["周一", "周二", "周三", "周四", "周五", "周六", "周日"]);
  assert.deepEqual([week[0].sub, week[6].sub, week[6].lastDay], ["02.09", "02.15", "2026-02-15"]);
  const feb = labels("month", new Date(2026, 1, 1));
  assert.deepEqual(feb.filter(Boolean), ["1", "5", "10", "15", "20", "25"]);
  assert.equal(feb.length, 28);
  assert.deepEqual(labels("year", new Date(2026, 0, 1)), Array.from({ length: 12 }, (_, i) => `${i + 1}月`));
  const oneDay = P.checkinBucketsOf("day", new Date(2026, 1, 11));
  assert.deepEqual(plain(oneDay.map((b) => [b.firstDay, b.lastDay])), [["2026-02-11", "2026-02-11"]]);
  assert.equal(P.checkinBucketsOf("week", new Date(2026, 1, 11)).length, 7);
  p.close();
});

// Wednesday 4 March 2026, 10:00; the week runs Monday 2 to Sunday 8 March.
const NOW = new Date(2026, 2, 4, 10).getTime();
const at = (...a) => new Date(...a).getTime();
const FIXTURE = {
  todos: [
    { id: "a", title: "昨天完成、下周到期", done: true, doneAt: at(2026, 2, 3, 15), date: "2026-03-10" },
    { id: "b", title: "完成但没有完成时间", done: true, date: "2026-03-05" },
    { id: "c", title: "逾期", done: false, date: "2026-03-02", q: 1 },
    { id: "d", title: "今天到期", done: false, date: "2026-03-04", q: "2" },
    { id: "e", title: "一月完成", done: true, doneAt: at(2026, 0, 15, 9), date: "" },
    { id: "f", title: "不存在的日子", done: false, date: "2026-02-31" },
    "not a task",
    { id: "h", title: "文字的 true", done: "true", date: "2026-03-06", q: 7 },
  ],
  goals: [
    { id: "g1", name: "早起", emoji: "🔥", checkins: ["2026-03-02", "2026-03-03", "2026-03-04", "2026-03-04", "bad", "2026-02-15"] },
    { id: "g2", name: " ", emoji: "💧", checkins: ["2026-03-04"] },
    { id: "g3", name: "读书", checkins: "2026-03-04" },
    { name: "没有 id", checkins: ["2026-03-04"] },
  ],
  pomodoro: {
    sessions: [
      { id: "s5", type: "focus", at: at(2026, 1, 20, 9), min: 60 },
      { id: "s1", type: "focus", at: at(2026, 2, 3, 23, 59, 59, 500), min: 25 },
      { id: "s3", type: "break", at: at(2026, 2, 4, 8), min: 12 },
      { id: "s2", type: "focus", at: at(2026, 2, 4, 9), min: "30" },
      { id: "s4", type: "focus", at: at(2026, 2, 4, 9), min: "abc" },
      { id: "s6", type: "focus", at: 0, min: 25 },
      null,
    ],
  },
  records: { s1: { pauseCount: 0, pauseMs: 0 }, s2: { pauseCount: 2, pauseMs: 150000 }, s3: { pauseCount: 0 } },
};
const values = (cards) => plain(cards.map((c) => c.value));

test("overview: done in the range by completion time, today's check-ins, all-time focus and completion", () => {
  const { p, M } = page(NOW);
  const week = M.tabData("overview", FIXTURE, "week", 0, NOW);
  assert.deepEqual(values(week.cards), ["2", "67%", "1h55m", "43%"]);
  assert.equal(week.cards[0].desc, "本周完成的待办");
  assert.deepEqual(plain(week.doneByMonth.values), [1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
  assert.deepEqual(plain(week.focusMinutes.values), [0, 25, 30, 0, 0, 0, 0], "the session half a second before midnight stays on Tuesday");
  assert.deepEqual(plain(week.rings.slice(0, 3).map((r) => [r.caption, r.pct])), [["1月", 0], ["2月", 1], ["3月", 4]]);
  // Next week holds a's date but not its completion; a past period names itself differently.
  const next = M.tabData("overview", FIXTURE, "week", -1, NOW + 7 * 86400000);
  assert.deepEqual([next.cards[0].value, next.cards[0].desc], ["2", "当周完成的待办"]);
  const later = M.tabData("overview", FIXTURE, "week", 0, NOW + 7 * 86400000);
  assert.equal(later.cards[0].value, "0");
  p.close();
});

test("schedule: tasks dated in the range, overdue before today, quadrant donut with unclassified tasks in the centre only", () => {
  const { p, M } = page(NOW);
  const week = M.tabData("schedule", FIXTURE, "week", 0, NOW);
  assert.deepEqual(values(week.cards), ["1", "4", "1", "25%"]);
  assert.equal(week.donut.total, 4);
  assert.deepEqual(plain(week.donut.quadrants.map((x) => [x.name, x.count])), [["重要且紧急", 1], ["重要不紧急", 1], ["紧急不重要", 0], ["不重要不紧急", 0]]);
  assert.deepEqual(plain(week.datedByMonth.values), [0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
  p.close();
});

test("check-ins: hits per bucket, streaks, one bucket per day, rows and the heat map of a year starting on Thursday", () => {
  const { p, M } = page(NOW);
  const week = M.tabData("checkin", FIXTURE, "week", 0, NOW);
  assert.deepEqual(values(week.cards), ["19%", "4", "3", "3"]);
  assert.deepEqual(plain(week.rows.map((r) => [r.name, r.text, r.pct])), [
    ["早起", "3/7 天 · 43%", 43], ["未命名目标", "1/7 天 · 14%", 14], ["读书", "0/7 天 · 0%", 0],
  ]);
  const day = M.tabData("checkin", FIXTURE, "day", 0, NOW);
  assert.deepEqual(plain(day.rows.map((r) => r.text)), ["1/1 天 · 100%", "1/1 天 · 100%", "0/1 天 · 0%"]);
  const year = M.tabData("checkin", FIXTURE, "year", 0, NOW);
  assert.deepEqual(plain(year.rows.map((r) => r.text)), ["2/12 个月 · 17%", "1/12 个月 · 8%", "0/12 个月 · 0%"]);
  assert.equal(year.heatTitle, "2026 年打卡详情");

  const heat = week.heat;
  assert.deepEqual([heat.leading, heat.columns, heat.cells.length], [3, 53, 365]);
  const cell = (d) => plain(heat.cells.find((c) => c.date === d));
  assert.deepEqual(cell("2026-03-04"), { date: "2026-03-04", hits: 2, level: 3, tip: "2026-03-04 · 2/3" });
  assert.equal(cell("2026-03-02").level, 2);
  assert.equal(cell("2026-03-05").level, 0);
  const march = heat.months[2];
  assert.deepEqual([march.label, march.column], ["3月", 8]);
  assert.equal(march.at, 8 / 53);
  assert.deepEqual(plain(heat.rows), ["一", "", "三", "", "五", "", "日"]);

  // Two goals and one check-in on a day: level 2, tooltip ending in 1/2. A year starting on Monday has no empty cells.
  const two = M.tabData("checkin", { goals: [{ id: "x", checkins: ["2024-05-01"] }, { id: "y" }] }, "year", 0, at(2024, 5, 1));
  const c = two.heat.cells.find((x) => x.date === "2024-05-01");
  assert.deepEqual([c.level, c.tip, two.heat.leading, two.heat.cells.length], [2, "2024-05-01 · 1/2", 0, 366]);
  p.close();
});

test("streaks survive until the end of the day after the last check-in", () => {
  const { p, M, U } = page(NOW);
  const days = (...d) => new Set(d);
  const cases = [
    [days("2026-03-01", "2026-03-02", "2026-03-03"), at(2026, 2, 4, 23), 3],
    [days("2026-03-01", "2026-03-02", "2026-03-03"), at(2026, 2, 5, 0, 30), 0],
    [days("2026-02-28", "2026-03-01"), at(2026, 2, 1, 8), 2],
    [days("2026-03-28", "2026-03-29", "2026-03-30"), at(2026, 2, 30, 12), 3], // across the clock change
    [days(), NOW, 0],
  ];
  for (const [set, now, n] of cases) assert.equal(M.streak(new p.window.Set(set), now), n, `${[...set]} at ${U.fmtDate(now)}`);
  p.close();
});

test("focus: only focus sessions, text minutes read as numbers, local pause records, per-bucket trends", () => {
  const { p, M } = page(NOW);
  const week = M.tabData("focus", FIXTURE, "week", 0, NOW);
  assert.deepEqual(values(week.cards), ["2", "55m", "100%", "50%", "1", "1m"]);
  assert.equal(week.cards[0].label, "本周番茄数");
  assert.deepEqual(plain(week.counts.values), [0, 1, 1, 0, 0, 0, 0]);
  const today = M.tabData("focus", FIXTURE, "day", 0, NOW);
  assert.deepEqual(values(today.cards), ["1", "30m", "100%", "0%", "2", "3m"]);
  assert.deepEqual(plain(today.minutes.values.flatMap((v, h) => (v ? [[h, v]] : []))), [[9, 30]]);
  const yesterday = M.tabData("focus", FIXTURE, "day", -1, NOW);
  assert.deepEqual([yesterday.cards[0].label, yesterday.cards[0].value], ["当日番茄数", "1"]);
  // Without local records the focus rate and pause averages are zero; a custom focus length counts.
  const other = M.tabData("focus", { ...FIXTURE, records: null, pomodoro: { ...FIXTURE.pomodoro, focusMin: 30 } }, "week", 0, NOW);
  assert.deepEqual(values(other.cards), ["2", "55m", "50%", "0%", "0", "0m"]);
  p.close();
});

test("no data at all: zero everywhere, flat lines on 0–3, an empty donut", () => {
  const { p, M, C } = page(NOW);
  const empty = { todos: null, goals: "x", pomodoro: null, records: "y" };
  const tabs = Object.fromEntries(["overview", "schedule", "checkin", "focus"].map((t) => [t, M.tabData(t, empty, "month", 0, NOW)]));
  assert.deepEqual(values(tabs.overview.cards), ["0", "0%", "0m", "0%"]);
  assert.deepEqual(values(tabs.schedule.cards), ["0", "0", "0", "0%"]);
  assert.deepEqual(values(tabs.checkin.cards), ["0%", "0", "0", "0"]);
  assert.deepEqual(values(tabs.focus.cards), ["0", "0m", "0%", "0%", "0", "0m"]);
  assert.deepEqual(plain(tabs.checkin.rows), []);
  assert.ok(tabs.overview.rings.every((r) => r.pct === 0 && r.fill === 0));
  const chart = C.lineChart(tabs.focus.minutes.values);
  assert.deepEqual(plain(chart.grid.map((g) => g.value)), [0, 1, 2, 3]);
  assert.ok(chart.points.every((pt) => pt.y === chart.bottom));
  assert.deepEqual(plain(C.segments(tabs.schedule.donut.quadrants.map((q) => q.count))), []);
  p.close();
});

test("chart geometry: grid steps, midpoint control points, label thinning, ring segments", () => {
  const { p, C } = page(NOW);
  const steps = [[0, 1], [1, 1], [3, 1], [4, 2], [7, 5], [31, 20], [250, 100], [1000, 500], [3000, 1000]];
  for (const [largest, step] of steps) {
    const s = C.scale([0, largest], 3);
    assert.deepEqual([s.step, s.top], [step, 3 * step], `largest ${largest}`);
  }
  assert.deepEqual(plain(C.scale([7], 5)), { step: 2, top: 10, ticks: [0, 2, 4, 6, 8, 10] });

  const chart = C.lineChart([0, 3, 3]);
  assert.deepEqual(plain(chart.points.map((pt) => [pt.x, pt.y])), [[38, 210], [292, 14], [546, 14]]);
  assert.equal(chart.line, "M38 210 C165 210 165 14 292 14 C419 14 419 14 546 14");
  assert.equal(chart.area, chart.line + " L546 210 L38 210 Z");
  assert.deepEqual([C.nearestIndex(38, 3), C.nearestIndex(200, 3), C.nearestIndex(999, 3)], [0, 1, 2]);
  assert.equal(C.lineChart([5]).points[0].x, 292, "a single point sits in the middle");

  const months = Array.from({ length: 12 }, (_, i) => `${i + 1}月`);
  assert.deepEqual(plain(C.shownLabels(months)), ["1月", "", "3月", "", "5月", "", "7月", "", "9月", "", "11月", ""]);
  const days = Array.from({ length: 31 }, (_, i) => (i === 0 || (i + 1) % 5 === 0 ? String(i + 1) : ""));
  assert.deepEqual(plain(C.shownLabels(days)).filter(Boolean), ["1", "5", "10", "15", "20", "25", "30"]);

  assert.deepEqual(plain(C.segments([1, 0, 1, 2])), [{ index: 0, from: 0, to: 0.25 }, { index: 2, from: 0.25, to: 0.5 }, { index: 3, from: 0.5, to: 1 }]);
  const half = C.arcDash(0.25, 0.75, 10);
  assert.equal(Number(half.dasharray.split(" ")[0]), Math.round(Math.PI * 10 * 100) / 100);
  assert.equal(half.dashoffset, -Math.round(Math.PI * 5 * 100) / 100);
  p.close();
});

test("focus rules: minute format and unreadable pause records", () => {
  const { p, F, w } = page(NOW);
  const fmt = [[0, "0m"], [45, "45m"], [59.6, "1h"], [60, "1h"], [125, "2h5m"], [-3, "0m"], ["x", "0m"]];
  for (const [m, text] of fmt) assert.equal(F.fmtMinutes(m), text, String(m));
  w.localStorage.setItem(F.LOCAL_KEY, "{broken");
  assert.deepEqual(plain(F.readPauseRecords()), {});
  w.localStorage.setItem(F.LOCAL_KEY, JSON.stringify({ s1: { pauseCount: 1 } }));
  assert.deepEqual(plain(F.readPauseRecords()), { s1: { pauseCount: 1 } });
  assert.deepEqual([F.focusMinOf({ focusMin: 0 }), F.focusMinOf({ focusMin: "45" }), F.focusMinOf(null)], [25, 45, 25]);
  p.close();
});
