"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

const NOW = new Date(2026, 2, 4, 10, 0, 30); // Wednesday 4 March 2026, 10:00:30 local
const page = createPage({ scripts: ["lib/nlp.js"], now: NOW.getTime() });
const { parse } = page.window.QM_NLP;
test.after(() => page.close());

// [text, date, time, title] with `now` = NOW; null = no phrase found.
const CASES = [
  // The worked examples.
  ["明天下午3点开会", "2026-03-05", "15:00", "开会"],
  ["后天交报告", "2026-03-06", "", "交报告"],
  ["3天后复查", "2026-03-07", "", "复查"],
  ["周五提交周报", "2026-03-06", "", "提交周报"],
  ["周三例会", "2026-03-11", "", "例会"],
  ["下周三例会", "2026-03-18", "", "例会"],
  ["星期三下午2点半开会", "2026-03-11", "14:30", "开会"],
  ["3月5日体检", "2026-03-05", "", "体检"],
  ["3月1日交房租", "2027-03-01", "", "交房租"],
  ["12月25日 10:00 聚会", "2026-12-25", "10:00", "聚会"],
  ["15：00 面试", "2026-03-04", "15:00", "面试"],
  ["9点开会", "2026-03-05", "09:00", "开会"],
  ["晚上8点半看电影", "2026-03-04", "20:30", "看电影"],
  ["中午1点午休", "2026-03-04", "13:00", "午休"],
  ["上午9点到下午3点", "2026-03-05", "09:00", "到下午3点"],
  ["下午3:30开会", "2026-03-05", "03:30", "下午 开会"],
  ["明天和小王吃饭", "2026-03-05", "", "小王吃饭"],
  ["今天和明天", "2026-03-05", "", "今天"],
  ["明天开会：讨论方案、预算", "2026-03-05", "", "开会 讨论方案 预算"],
  ["明天", "2026-03-05", "", "明天"],
  ["和小王打球 周六 晚上7点", "2026-03-07", "19:00", "小王打球"],
  // Edge cases.
  ["", null], ["   \t ", null], ["买牛奶", null], ["25:00开会", null],
  ["晚上12点", "2026-03-04", "12:00", "晚上12点"],
  ["上午12点半", "2026-03-05", "00:30", "上午12点半"],
  ["10点", "2026-03-05", "10:00", "10点"], // exactly passed → tomorrow
  ["3月4日", "2026-03-04", "", "3月4日"],
  ["0天后交", "2026-03-04", "", "交"],
  ["123天后", "2026-03-27", "", "1"], // only the last two digits form N
  ["8:00 明天", "2026-03-05", "08:00", "8:00 明天"],
  ["大后天出发", "2026-03-07", "", "出发"], // not 后天 inside 大后天
  ["周日", "2026-03-08", "", "周日"],
  ["礼拜天 下 周一", "2026-03-08", "", "下 周一"], // one date only, the first pattern wins
  ["下 周 一 开会", "2026-03-16", "", "开会"], // spaces between parts
  ["明 天开会", null], // but not inside a fixed word
  ["12 月 25 号 聚会", "2026-12-25", "", "聚会"],
  // Morning before afternoon even when later in the text; other time words stay in the title.
  ["晚上7点或早上6点", "2026-03-05", "06:00", "晚上7点或"],
  ["凌晨1点15分上线", "2026-03-05", "01:15", "上线"],
  ["傍晚6时 散步", "2026-03-04", "18:00", "散步"],
  ["下午15点开会", "2026-03-04", "15:00", "开会"],
  ["中午吃饭", "2026-03-04", "12:00", "吃饭"],
  ["正午半", "2026-03-04", "12:30", "正午半"],
  ["3点45分 提醒", "2026-03-05", "03:45", "提醒"],
  ["14時", "2026-03-04", "14:00", "14時"],
  // An invalid colon time does not block the hour forms; out-of-range hours and minutes give nothing.
  ["25:00 下午3点开会", "2026-03-04", "15:00", "25 00 开会"],
  ["12:60 和 3点", "2026-03-05", "03:00", "12 60"],
  ["下午25点", null],
  ["24点", null],
  ["3点75分", null],
  // Days that do not exist in their month are no date (not carried into the next month).
  ["4月31日交", null],
  ["2月30日", null],
  ["13月1日 9:00", "2026-03-05", "09:00", "13月1日"],
  ["2月29日 生日", null], // neither 2026 nor 2027 has one
  // ASCII digits only; digits inside words still count.
  ["３点开会", null],
  ["买iPhone15:30到店", "2026-03-04", "15:30", "买iPhone 到店"],
  ["第2版10点评审", "2026-03-05", "10:00", "第2版 评审"],
  // Punctuation becomes spaces; leading and trailing connective characters go.
  ["明天，在会议室开会！", "2026-03-05", "", "会议室开会"],
  ["是明天的", "2026-03-05", "", "是明天的"],
];

test("parse: worked examples and edge cases", () => {
  for (const [text, date, time, title] of CASES) {
    const got = parse(text, NOW);
    const want = date === null ? null : { date, time, title, raw: text.trim() };
    assert.deepEqual(got && { ...got }, want, text);
  }
});

test("a bare hour at, just before and just after now", () => {
  assert.equal(parse("10点", new Date(2026, 2, 4, 10, 0, 0)).date, "2026-03-05");
  assert.equal(parse("10点", new Date(2026, 2, 4, 9, 59)).date, "2026-03-04");
  assert.equal(parse("10点", new Date(2026, 2, 4, 9, 59, 59, 999)).date, "2026-03-04");
  assert.equal(parse("23:59", new Date(2026, 11, 31, 23, 59, 30)).date, "2027-01-01");
});

test("weekdays said on a Monday and across a year end", () => {
  const monday = new Date(2026, 2, 2, 8, 0);
  assert.equal(parse("周一", monday).date, "2026-03-09");
  assert.equal(parse("下周一", monday).date, "2026-03-16");
  assert.equal(parse("周日", monday).date, "2026-03-08");
  assert.equal(parse("下周一", NOW).date, "2026-03-16");
  assert.equal(parse("1月2日", new Date(2026, 11, 31)).date, "2027-01-02");
  assert.equal(parse("2月29日", new Date(2027, 5, 1)).date, "2028-02-29");
  assert.equal(parse("99天后", new Date(2026, 11, 1)).date, "2027-03-10");
});

test("now defaults to the current local time; odd `now` values fall back to it", () => {
  // The page's clock is NOW (fake timers).
  assert.deepEqual({ ...parse("9点开会") }, { date: "2026-03-05", time: "09:00", title: "开会", raw: "9点开会" });
  assert.equal(parse("9点开会", "tomorrow").date, "2026-03-05");
  assert.equal(parse("9点开会", new Date(NaN)).date, "2026-03-05");
  assert.equal(parse("9点开会", new Date(2026, 2, 4, 8).getTime()).date, "2026-03-04");
});

test("bad input never throws and stays linear", () => {
  for (const v of [null, undefined, 0, 42, 3.5, true, {}, [], ["明天"], Symbol("x"),
    { toString() { throw new Error("no"); } }, Object.create(null)]) {
    const got = parse(v, NOW);
    assert.ok(got === null || typeof got.date === "string", String(typeof v));
  }
  assert.equal(parse(["明天"], NOW).date, "2026-03-05"); // an array reads as its text
  const big = [
    "1".repeat(100000), "12点".repeat(30000), "明天".repeat(50000), " ".repeat(100000),
    ("中午" + " ".repeat(999)).repeat(100), ("下" + " ".repeat(999)).repeat(100),
    ("1" + " ".repeat(999)).repeat(100), "9:".repeat(50000), "上午".repeat(50000) + "1",
    "周".repeat(50000), "，".repeat(100000), "和".repeat(100000), "明天" + "和".repeat(100000) + "x",
  ];
  for (const text of big) {
    const got = parse(text, NOW);
    assert.ok(got === null || got.raw === text.trim());
  }
  const hit = parse("x".repeat(50000) + "明天下午3点开会" + "y".repeat(50000), NOW);
  assert.equal(hit.time, "15:00");
  assert.equal(hit.title.length, 100003);
});
