"use strict";
// The local lesson-time table: which stored lists are used, and the editor's rules.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage } = require("./harness");

const SCRIPTS = ["kit/icons.js", "kit/ui/", "modules/course/periods.js"];
const KEY = "qimu_course_periods";
const plain = (v) => JSON.parse(JSON.stringify(v));
const lines = (rows) => plain(rows).map((r) => `${r.start}-${r.end}`);

function loadWith(stored) {
  const page = createPage({ scripts: SCRIPTS, storage: stored === undefined ? {} : { [KEY]: stored } });
  const rows = page.window.QM_COURSE_PERIODS.load();
  page.close();
  return lines(rows);
}

test("a stored list is used only when every line is valid; otherwise the built-in twelve rows", () => {
  const BUILT_IN = loadWith(undefined);
  assert.equal(BUILT_IN.length, 12);
  assert.deepEqual([BUILT_IN[0], BUILT_IN[4], BUILT_IN[11]], ["08:00-08:45", "14:00-14:45", "21:45-22:30"]);

  const used = [
    [["07:30-08:15", " 8:20 - 9:05 "], ["07:30-08:15", "08:20-09:05"]],
    [["23:00-23:59"], ["23:00-23:59"]],
    [Array(20).fill("08:00-08:45"), Array(20).fill("08:00-08:45")],
  ];
  for (const [stored, rows] of used) assert.deepEqual(loadWith(JSON.stringify(stored)), rows, stored[0]);

  const ignored = [
    JSON.stringify(["08:00-08:45", "09:00-08:50"]), // one line ends before it starts
    JSON.stringify(["08:00-08:45", "08:50-08:50"]),
    JSON.stringify(["-08:00-08:45"]), JSON.stringify(["08:00"]), JSON.stringify(["8:5-9:00"]),
    JSON.stringify(["24:00-24:30"]), JSON.stringify(["08:00-08:60"]), JSON.stringify(["08:00-08:45-09:00"]),
    JSON.stringify([]), JSON.stringify(Array(21).fill("08:00-08:45")), JSON.stringify(["08:00-08:45", 7]),
    JSON.stringify({ 0: "08:00-08:45" }), "not json", "null", "<script>",
  ];
  for (const stored of ignored) assert.deepEqual(loadWith(stored), BUILT_IN, stored.slice(0, 40));
});

test("editor: invalid rows named in one line, save refused until fixed, stored as clean lines", () => {
  const page = createPage({ scripts: SCRIPTS });
  const P = page.window.QM_COURSE_PERIODS;
  const rows = [
    { start: "08:00", end: "08:45" }, { start: "09:00", end: "08:30" },
    { start: P.fieldValue(""), end: "00:00" }, { start: "9:5", end: "10:00" }, { start: "9:05", end: "10:00" },
  ];
  assert.deepEqual(plain(P.invalidRows(rows)), [2, 3, 4]);
  assert.equal(P.validationLine(rows), "第 2、3、4 节的结束时间要晚于开始时间");
  assert.equal(P.save(rows).ok, false);
  assert.equal(page.window.localStorage.getItem(KEY), null, "nothing stored while a row is invalid");

  const fixed = [rows[0], rows[4]];
  assert.equal(P.validationLine(fixed), "");
  assert.equal(P.save(fixed).ok, true);
  assert.deepEqual(JSON.parse(page.window.localStorage.getItem(KEY)), ["08:00-08:45", "09:05-10:00"]);
  assert.deepEqual(lines(P.load()), ["08:00-08:45", "09:05-10:00"]);
  assert.equal(P.summary(P.load()), "08:00 - 10:00 · 2 节");
  assert.deepEqual(lines(P.removeRow(P.removeRow(fixed, 0), 0)), ["9:05-10:00"], "the last row stays");
  page.close();
});

test("editor: a new row starts 10 minutes after the last end and lasts 45; at most 20 rows", () => {
  const page = createPage({ scripts: SCRIPTS });
  const P = page.window.QM_COURSE_PERIODS;
  const after = (end) => lines(P.addRow([{ start: "08:00", end }]).rows)[1];
  assert.equal(after("08:45"), "08:55-09:40");
  assert.equal(after("23:30"), "23:40-00:25", "hours wrap past midnight");
  assert.equal(after("oops"), "08:10-08:55");
  let rows = P.defaults();
  for (let i = 12; i < 20; i++) rows = P.addRow(rows).rows;
  assert.equal(rows.length, 20);
  assert.deepEqual(plain(P.addRow(rows)), { ok: false, error: "一天最多排 20 节" });
  page.close();
});
