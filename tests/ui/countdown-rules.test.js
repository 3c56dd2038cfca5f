"use strict";
// Anniversaries and birthdays: effective dates and days at fixed days (in a zone with daylight
// saving, 8 March 2026 having 23 hours), the list order, the texts, and the editor's writes
// through the real actions and store.
process.env.TZ = "America/New_York";
const test = require("node:test");
const assert = require("node:assert");
const { createPage, BASE_SCRIPTS } = require("./harness");

const SCRIPTS = [...BASE_SCRIPTS, "modules/countdown/records.js", "modules/countdown/form.js"];
const plain = (v) => JSON.parse(JSON.stringify(v));

function open(payload = {}) {
  const page = createPage({
    scripts: SCRIPTS, now: new Date(2026, 2, 4, 10, 0).getTime(),
    storage: { qimu_payload_v1: JSON.stringify(payload) },
  });
  const w = page.window;
  test.after(() => page.close());
  return { page, w, R: w.QM_COUNTDOWN_RECORDS, F: w.QM_COUNTDOWN_FORM, day: (s) => w.QM_UI.parseDate(s) };
}

const A = (date, extra = {}) => ({ id: "a-" + date, title: "纪念", date, ...extra });
const B = (date, extra = {}) => ({ id: "b-" + date, person: "小明", date, ...extra });

test("days and date text for every kind, at fixed days", () => {
  const { R, day } = open();
  const cases = [
    // [today, countdowns, birthdays, days, date text]
    ["2026-02-27", [A("2024-02-29", { repeat: "yearly" })], [], 1, "2026.02.28"],
    ["2026-02-28", [A("2024-02-29", { repeat: "yearly" })], [], 0, "2026.02.28"],
    ["2026-03-01", [A("2024-02-29", { repeat: "yearly" })], [], 364, "2027.02.28"],
    ["2027-03-01", [A("2024-02-29", { repeat: "yearly" })], [], 365, "2028.02.29"],
    ["2028-02-29", [A("2024-02-29", { repeat: "yearly" })], [], 0, "2028.02.29"],
    ["2026-03-04", [], [B("2000-03-04")], 0, "2026.03.04"],
    ["2026-03-05", [], [B("2000-03-04")], 364, "2027.03.04"],
    ["2026-03-01", [A("1999-03-10", { repeat: "yearly" })], [], 9, "2026.03.10"], // over the 23-hour day
    // first lunar month, fifth day, seen before the lunar new year (17 February 2026)
    ["2026-01-15", [], [B("1990-01-05", { lunar: true })], 37, "农历正月初五 · 2026.02.21"],
    ["2026-02-17", [A("1990-01-01", { repeat: "yearly", calendar: "lunar" })], [], 0, "农历正月初一 · 2026.02.17"],
    // day 30 of the fifth month: 29 days in lunar 2026 and in 2027
    ["2026-06-01", [], [B("1990-05-30", { lunar: true })], null, "1990-05-30"],
    // day 30 of the second month: none in lunar 2026, found in 2027, where the month has 30 days
    ["2027-01-10", [A("2000-02-30", { repeat: "yearly", calendar: "lunar" })], [], 86, "农历二月三十 · 2027.04.06"],
    ["2026-03-04", [A("2024-02-30", { calendar: "lunar" })], [], -695, "农历二月三十 · 2024.04.08"],
    ["2026-03-04", [A("2026-02-22")], [], -10, "2026.02.22"],
    ["2026-03-04", [A("2026-02-22", { repeat: "none", calendar: "gregorian" })], [], -10, "2026.02.22"],
    // dates that give no day
    ["2026-03-04", [A("")], [], null, "日期无效"],
    ["2026-03-04", [A(20260301)], [], null, "日期无效"],
    ["2026-03-04", [A("2026-13-01")], [], null, "2026-13-01"],
    ["2026-03-04", [A("2026-02-30", { repeat: "yearly" })], [], null, "2026-02-30"],
    ["2026-03-04", [A("2026/3/4")], [], null, "2026/3/4"],
    ["2026-03-04", [A("2026-13-01", { calendar: "lunar", repeat: "yearly" })], [], null, "2026-13-01"],
    ["2026-03-04", [], [B("2026-00-10", { lunar: true })], null, "2026-00-10"],
  ];
  for (const [today, countdowns, birthdays, days, text] of cases) {
    const [rec] = R.withDays(R.records(countdowns, birthdays), day(today));
    const label = `${today} ${JSON.stringify(countdowns[0] || birthdays[0])}`;
    assert.strictEqual(rec.days, days, label);
    assert.strictEqual(R.dateText(rec), text, label);
  }
  assert.deepStrictEqual(plain([0, 5, -10, null].map(R.rowDays)), [
    { num: "今天", unit: "" }, { num: "5", unit: "天" }, { num: "10", unit: "天前" }, { num: "—", unit: "" },
  ]);
  assert.deepStrictEqual(plain([0, 5, -10].map(R.headlineDays)), [
    { num: "今天", unit: "" }, { num: "5", unit: "天后" }, { num: "10", unit: "天前" },
  ]);
});

test("list order and headline: pinned, dated, coming, nearest, most recent, oldest", () => {
  const { R, day } = open();
  const countdowns = [
    A("2026-02-22", { id: "ten-ago", created: 1 }),
    A("2026-03-02", { id: "two-ago", created: 2 }),
    A("2026-03-14", { id: "in-ten-new", created: 9 }),
    A("2026-03-14", { id: "in-ten-old", created: 3 }),
    A("", { id: "no-date", created: 0 }),
    A("2025-01-01", { id: "pinned-past", pinned: true, created: 5 }),
    A("bad", { id: "pinned-none", pinned: true, created: 4 }),
    A("2026-03-20", { id: "pinned-later", pinned: "yes", created: 6 }), // only true pins
  ];
  const birthdays = [B("1990-03-06", { id: "bd-in-two", created: 7 }), { person: "没有 id" }];
  const sorted = R.sortRecords(R.withDays(R.records(countdowns, birthdays), day("2026-03-04")));
  assert.deepStrictEqual(plain(sorted.map((r) => r.id)), [
    "pinned-past", "pinned-none", "bd-in-two", "in-ten-old", "in-ten-new", "pinned-later", "two-ago", "ten-ago", "no-date",
  ]);
  assert.strictEqual(R.nearest(sorted).id, "bd-in-two");
  const past = R.sortRecords(R.withDays(R.records(countdowns.slice(0, 2), []), day("2026-03-04")));
  assert.strictEqual(R.nearest(past).id, "two-ago");
  assert.strictEqual(R.nearest(R.withDays(R.records([A("")], "x"), day("2026-03-04"))), null);
});

test("birthday titles and avatars; reminder texts", () => {
  const { R } = open();
  const cases = [
    ["小明", "小明的生日", "明"],
    ["小明的生日", "小明的生日", "明"],
    ["小明生日", "小明的生日", "明"],
    [" 妈妈 的生日 ", "妈妈的生日", "妈"],
    ["生日", "的生日", "生"],
    ["", "的生日", "生"],
    ["猫咪🐱", "猫咪🐱的生日", "🐱"],
  ];
  for (const [person, title, avatar] of cases) {
    const [rec] = R.records([], [{ id: "b", person, date: "2000-01-01" }]);
    assert.deepStrictEqual([R.displayTitle(rec), R.avatarChar(rec)], [title, avatar], person);
  }
  const [anniversary] = R.records([{ id: "a", title: "结婚纪念日的生日", date: "2000-01-01" }], []);
  assert.strictEqual(R.displayTitle(anniversary), "结婚纪念日的生日");

  const reminders = [
    [{ remindDays: 3, remindTime: "20:30" }, "提前 3 天（20:30）"],
    [{ remindDays: 0 }, "当天（09:00）"],
    [{ remindDays: -1, remindTime: "08:00" }, "不提醒"],
    [{ remindDays: "3", remindTime: "08:00" }, "不提醒"],
    [{ remindDays: 1, remindTime: "早上" }, "提前 1 天（09:00）"],
  ];
  for (const [keys, want] of reminders) assert.strictEqual(R.remindText(R.records([A("2000-01-01", keys)], [])[0]), want);
  const [bd] = R.records([], [B("2000-01-01", { remind: true, remindTime: "07:30", gender: "2", phone: 13800000000 })]);
  assert.deepStrictEqual([R.remindText(bd), bd.gender, bd.phone], ["当天（07:30）", 2, "13800000000"]);
});

test("editor writes: the table of calls, and edits keep lunar, pinned and other clients' keys", () => {
  const foreign = {
    id: "a1", title: "在一起", date: "2019-08-15", calendar: "lunar", repeat: "yearly", pinned: true,
    note: "第一次见面", remindDays: 3, remindTime: "20:00", created: 5, photo: "/uploads/x.jpg",
  };
  const birthday = { id: "b1", person: "妈妈", date: "1965-03-02", lunar: true, remind: true, gender: 2, phone: "1", created: 6, zodiac: "蛇" };
  const { w, R, F } = open({ countdowns: [foreign], birthdays: [birthday] });
  const [a, b] = R.records(w.QM_STORE.field("countdowns"), w.QM_STORE.field("birthdays"));
  const run = (call) => w.QM_ACTIONS[call.action](...call.args);

  // Edit the anniversary: clear the note, keep everything else.
  const edit = F.saveCall({ ...F.formOf(a), note: "   " });
  assert.deepStrictEqual(plain(edit), {
    action: "updateRecord", toast: "已保存",
    args: ["anniversary", "a1", { title: "在一起", date: "2019-08-15", calendar: "lunar", repeat: "yearly", pinned: true, note: null, remindDays: 3, remindTime: "20:00" }],
  });
  run(edit);
  // Reading again reuses what did not change: only the edited record is read anew.
  const [a2, b2] = R.records(w.QM_STORE.field("countdowns"), w.QM_STORE.field("birthdays"));
  assert.ok(a2 !== a && b2 === b);
  assert.deepStrictEqual(plain(w.QM_STORE.field("countdowns")[0]), {
    id: "a1", title: "在一起", date: "2019-08-15", calendar: "lunar", repeat: "yearly", pinned: true,
    remindDays: 3, remindTime: "20:00", created: 5, photo: "/uploads/x.jpg",
  });
  // Switched to a solar, one-off date without a reminder: the optional keys go.
  run(F.saveCall({ ...F.formOf(a), lunar: false, yearly: false, pinned: false, remindDays: -1 }));
  const solar = plain(w.QM_STORE.field("countdowns")[0]);
  assert.deepStrictEqual([solar.calendar, solar.repeat, solar.pinned, solar.remindDays, solar.photo], [undefined, undefined, undefined, -1, "/uploads/x.jpg"]);

  // Edit the birthday.
  const bdEdit = F.saveCall({ ...F.formOf(b), title: " 老妈 ", remindDays: 7, phone: " 139 " });
  assert.deepStrictEqual(plain(bdEdit.args), ["birthday", "b1", {
    person: "老妈", date: "1965-03-02", lunar: true, gender: 2, phone: "139", remind: true, remindTime: "09:00",
  }]);
  run(bdEdit);
  assert.deepStrictEqual(plain(w.QM_STORE.field("birthdays")[0]), {
    ...birthday, person: "老妈", phone: "139", remindTime: "09:00",
  });

  // New records of both kinds.
  const newBd = F.saveCall({ ...F.formOf(null, "birthday"), title: "小明的生日", date: "2010-01-05", lunar: true, gender: 1 });
  assert.deepStrictEqual(plain(newBd), { action: "addRecord", toast: "已创建", args: ["birthday", {
    title: "小明的生日", date: "2010-01-05", lunar: true, gender: 1, phone: "", remind: false, remindTime: "09:00",
  }] });
  const newA = F.saveCall({ ...F.formOf(null), title: "考试", date: "2026-06-07", yearly: false, note: " 带准考证 ", remindDays: 1, remindTime: "07:00" });
  assert.deepStrictEqual(plain(newA.args), ["anniversary", {
    title: "考试", date: "2026-06-07", lunar: false, yearly: false, pinned: false, note: "带准考证", remindDays: 1, remindTime: "07:00",
  }]);
  run(newA);
  const stored = plain(w.QM_STORE.field("countdowns")[0]);
  assert.deepStrictEqual([stored.title, stored.repeat, stored.calendar, stored.remindDays], ["考试", "none", undefined, 1]);

  // Required fields keep the dialog open.
  assert.deepStrictEqual(plain(F.saveCall({ ...F.formOf(null), title: "  ", date: "2026-01-01" })), { error: "先把名称写上" });
  assert.deepStrictEqual(plain(F.saveCall({ ...F.formOf(null), title: "考试" })), { error: "请选择日期" });
});

test("calendar switch and the date popover's lunar mode", () => {
  const { w, F, day } = open();
  const F_date = (d) => w.QM_UI.fmtDate(d);
  assert.strictEqual(F.switchCalendar("2026-02-21", true), "2026-01-05");
  assert.strictEqual(F.switchCalendar("2026-01-05", false), "2026-02-21");
  assert.strictEqual(F.switchCalendar("2026-02-30", false), "2026-02-30"); // no such lunar day: unchanged
  assert.strictEqual(F.switchCalendar("", true), "");
  // 23 March 2023 lies in the leap second month: stored as month 2, leap flag dropped.
  assert.strictEqual(F.switchCalendar("2023-03-23", true), "2023-02-02");

  // The lunar mode of the date popover.
  const cal = F.LUNAR_CALENDAR;
  assert.strictEqual(cal.value(day("2026-02-21")), "2026-01-05");
  assert.deepStrictEqual([cal.label(day("2026-02-21")), cal.label(day("2026-02-17"))], ["初五", "正月"]);
  assert.strictEqual(F_date(cal.day("2025-12-30")), "2026-02-02"); // opens on lunar 12-15
  assert.strictEqual(cal.day("坏日期"), null);
  assert.strictEqual(cal.title(day("2026-02-01")), "农历 2025年腊月"); // 15 February is lunar 2025-12-28
  assert.strictEqual(cal.title(day("2023-03-01")), "农历 2023年二月");
  assert.strictEqual(cal.title(day("2023-04-01")), "农历 2023年闰二月");
  assert.strictEqual(cal.value(day("1899-06-01")), "");
});
