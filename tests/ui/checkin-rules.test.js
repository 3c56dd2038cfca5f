"use strict";
// Rules of the check-in cards at fixed days, in a zone with daylight saving (8 March 2026 has 23
// hours in New York), with goals as other clients may store them.
process.env.TZ = "America/New_York";
const test = require("node:test");
const assert = require("node:assert");
const { createPage, BASE_SCRIPTS } = require("./harness");

const page = createPage({ scripts: [...BASE_SCRIPTS, "modules/checkin/rules.js"], now: new Date(2026, 2, 4, 10, 0).getTime() });
test.after(() => page.close());
const R = page.window.QM_CHECKIN_RULES;
const plain = (v) => JSON.parse(JSON.stringify(v));

test("streak: consecutive days ending today or yesterday", () => {
  const days = ["2026-03-01", "2026-03-02", "2026-03-03"];
  const cases = [
    [days, "2026-03-03", 3],
    [days, "2026-03-04", 3], // yesterday still counts until the day ends
    [days, "2026-03-05", 0],
    [["2026-03-01", "2026-03-03"], "2026-03-03", 1],
    [["2026-03-02", "2026-03-01", "2026-03-02", "2026-03-02"], "2026-03-02", 2], // duplicates once
    [["2025-12-30", "2025-12-31", "2026-01-01"], "2026-01-01", 3],
    [["2024-02-28", "2024-02-29", "2024-03-01"], "2024-03-01", 3],
    [["2026-03-07", "2026-03-08", "2026-03-09"], "2026-03-09", 3], // across the 23-hour day
    [["2026-03-03", "2026-03-09"], "2026-03-04", 1], // a day after today does not end the streak
    [[null, 7, "2026-02-31", "zzzz-zz-zz", "2026-03-03", "2026-03-04"], "2026-03-04", 2],
    [[], "2026-03-04", 0],
  ];
  for (const [checkins, today, want] of cases) {
    assert.strictEqual(R.streak({ checkins }, today), want, `${JSON.stringify(checkins)} on ${today}`);
  }
  for (const checkins of ["2026-03-04", { 0: "2026-03-04" }, null, 42]) {
    assert.strictEqual(R.streak({ checkins }, "2026-03-04"), 0, JSON.stringify(checkins));
  }
});

test("progress: every entry counts toward the target; a target that is not positive gives an empty bar", () => {
  const three = ["2026-03-01", "2026-03-01", "2026-03-02"];
  const cases = [
    [{ checkins: three, target: 30 }, 3, 30, 10, "3 / 30 天"],
    [{ checkins: three, target: 2 }, 3, 2, 100, "3 / 2 天"],
    [{ checkins: three, target: 0 }, 3, 0, 0, "3 / 0 天"],
    [{ checkins: three, target: -5 }, 3, 0, 0, "3 / 0 天"],
    [{ checkins: three, target: "6" }, 3, 6, 50, "3 / 6 天"],
    [{ checkins: three, target: "很多" }, 3, 0, 0, "3 / 0 天"],
    [{ checkins: three }, 3, 0, 0, "3 / 0 天"],
    [{ checkins: [...three, "坏日期", 20260303], target: 7 }, 3, 7, 43, "3 / 7 天"],
    [{ checkins: "2026-03-01", target: 7 }, 0, 7, 0, "0 / 7 天"],
  ];
  for (const [goal, total, target, percent, label] of cases) {
    assert.deepStrictEqual(plain(R.progress(goal)), { total, target, percent, label }, JSON.stringify(goal));
  }
});

test("cards follow the stored order, skip goals without an id and survive other clients' shapes", () => {
  const today = "2026-03-04";
  const goals = [
    { id: "g1", name: "早起", emoji: "🌅", target: 30, checkins: ["2026-03-03", "2026-03-04"] },
    { name: "没有 id" },
    "不是对象",
    null,
    { id: "g2", name: "  ", target: "x", checkins: "2026-03-04", checkinLogs: 5 },
    { id: "g3", name: 123, emoji: 5, checkins: ["2026-03-03"] },
  ];
  const cards = R.cards(goals, today);
  assert.deepStrictEqual(plain(cards).map((c) => [c.id, c.name, c.emoji, c.checked, c.streak, c.progress.label]), [
    ["g1", "早起", "🌅", true, 2, "2 / 30 天"],
    ["g2", "(未命名目标)", "🔥", false, 0, "0 / 0 天"],
    ["g3", "123", "5", false, 1, "1 / 0 天"],
  ]);
  assert.strictEqual(R.subtitle(cards), "今日已打卡 1 / 3 个目标");
  assert.strictEqual(R.subtitle([]), "立一个目标，每天打卡积累");
  assert.strictEqual(R.cards("不是列表", today).length, 0);

  // A card is reused for the same goal object on the same day, and recomputed on the next day.
  assert.strictEqual(R.cards(goals, today)[0], cards[0]);
  assert.strictEqual(R.cards(goals, "2026-03-05")[0].checked, false);
  assert.strictEqual(R.cards([{ ...goals[0], checkins: [] }], today)[0].checked, false);
});

test("success dialog: the log of a day, and what 完成 writes", () => {
  const goal = {
    checkinLogs: [
      null, { date: "2026-03-03", note: "跑了 5 公里", image: "/uploads/checkin/a.jpg" }, { date: "2026-03-04", note: 7 },
    ],
  };
  assert.deepStrictEqual(plain(R.logFor(goal, "2026-03-03")), { note: "跑了 5 公里", image: "/uploads/checkin/a.jpg" });
  assert.deepStrictEqual(plain(R.logFor(goal, "2026-03-04")), { note: "7", image: "" });
  assert.deepStrictEqual(plain(R.logFor({ checkinLogs: "x" }, "2026-03-04")), { note: "", image: "" });

  const before = { note: "跑了 5 公里", image: "/uploads/checkin/a.jpg" };
  const cases = [
    [before, null], // untouched: nothing is written
    [{ ...before, note: "  跑了 5 公里 " }, null], // only spaces around it changed
    [{ ...before, image: "" }, { note: null, image: "" }], // photo removed, note kept
    [{ ...before, note: " 累 " }, { note: "累", image: null }],
    [{ note: "", image: "/uploads/checkin/b.jpg" }, { note: "", image: "/uploads/checkin/b.jpg" }],
  ];
  for (const [now, want] of cases) assert.deepStrictEqual(plain(R.logPatch(before, now)), want, JSON.stringify(now));
  assert.strictEqual(R.dayTitle("2026-03-04"), "2026年03月04日");
});

test("icon catalogue: a usable server list, else the eight built-in icons", () => {
  assert.deepStrictEqual(plain(R.FALLBACK_ICONS.map((i) => i.name)), ["坚持", "喝水", "运动", "阅读", "健身", "冥想", "写作", "早起"]);
  const served = { ok: true, icons: [{ emoji: "🍎", name: "吃水果", image: "/uploads/icons/apple.png" }, { name: "无 emoji" }, 3] };
  assert.deepStrictEqual(plain(R.catalogFrom(served)), [{ emoji: "🍎", name: "吃水果", image: "/uploads/icons/apple.png" }]);
  for (const answer of [null, { ok: true, icons: [] }, { ok: false, icons: served.icons }, { ok: true, icons: "🍎" },
    { ok: true, icons: [{ emoji: "  " }] }]) {
    assert.strictEqual(R.catalogFrom(answer), null, JSON.stringify(answer));
  }
});

test("new goal: the name is required, the target stays on the slider's range", () => {
  assert.deepStrictEqual(plain(R.newGoal("   ", "🔥", 30)), { error: "先填目标名称" });
  assert.deepStrictEqual(plain(R.newGoal(" 早起 6:30 ", "🌅", 21)), { patch: { name: "早起 6:30", emoji: "🌅", target: 21 } });
  assert.strictEqual(R.newGoal("读书", "📖", 500).patch.target, 100);
  assert.strictEqual(R.newGoal("读书", "📖", "3").patch.target, 7);
  assert.strictEqual(R.newGoal("读书", "", NaN).patch.target, 30);
  assert.strictEqual(R.newGoal("读书", "", 30).patch.emoji, "🔥");
});

test("photo: at most 1600 px wide, never enlarged, no side below one pixel; cut JPEGs refused", () => {
  const photoPage = createPage({ scripts: ["modules/checkin/photo.js"] });
  const photo = photoPage.window.QM_CHECKIN_PHOTO;
  const cases = [
    [[4032, 3024], [1600, 1200]],
    [[1600, 900], [1600, 900]],
    [[800, 6000], [800, 6000]],
    [[1601, 1], [1600, 1]],
    [[9000, 2], [1600, 1]], // 0.36 px rounds to nothing: kept at one
    [[3000, 2001], [1600, 1067]],
  ];
  for (const [[w, h], [ew, eh]] of cases) assert.deepStrictEqual(plain(photo.scaledSize(w, h)), { width: ew, height: eh }, `${w}×${h}`);

  // A JPEG cut short is refused even though browsers would show it with a grey lower part.
  const thumb = [0xff, 0xd8, 0x00, 0x11, 0xff, 0xd9]; // an embedded thumbnail's own end marker
  const app1 = [0xff, 0xe1, 0x00, thumb.length + 2, ...thumb];
  const scan = [0xff, 0xda, 0x00, 0x04, 0x01, 0x02, 0x12, 0xff, 0x00, 0x34, 0xff, 0xd3, 0x56];
  const jpeg = [0xff, 0xd8, ...app1, 0xff, 0xff, ...scan, 0xff, 0xd9];
  const bytes = [
    [jpeg, true],
    [jpeg.slice(0, -2), false], // the thumbnail's end marker does not count
    [[...jpeg, 0x53, 0x45, 0x46, 0x54], true], // data after the end marker (some cameras add it)
    [[0xff, 0xd8, ...app1], false], // no picture data at all
    [[0xff, 0xd8, 0xff, 0xd9], false],
    [[0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a], true], // not a JPEG: its decoder judges it
  ];
  for (const [b, want] of bytes) assert.strictEqual(photo.jpegComplete(Uint8Array.from(b)), want, b.join(","));
  photoPage.close();
});
