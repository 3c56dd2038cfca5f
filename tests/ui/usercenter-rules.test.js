"use strict";
// The user center's rules without a view: account checks, dock editing and the drop position,
// catalogue texts made safe, and the avatar crop geometry.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage, REGISTRY } = require("./harness");

const page = createPage({
  scripts: [...REGISTRY, "kit/icons.js", "kit/ui/", "modules/usercenter/rules.js", "modules/usercenter/crop.js"],
});
const R = page.window.QM_UC_RULES;
const C = page.window.QM_UC_CROP;
test.after(() => page.close());

// Values from the page's realm compared as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));

test("phone, code and typed digits", () => {
  const phones = [
    ["13812345678", true], ["19912345678", true], ["12812345678", false], ["1381234567", false],
    ["138123456789", false], ["23812345678", false], ["138-1234-567", false], ["", false],
  ];
  for (const [v, ok] of phones) assert.equal(R.isPhone(v), ok, v);
  for (const [v, ok] of [["123456", true], ["12345", false], ["1234567", false], ["12a456", false]]) {
    assert.equal(R.isCode(v), ok, v);
  }
  assert.equal(R.digits("138-1234 5678９", 11), "13812345678", "pasted separators dropped, cut to 11");
  assert.equal(R.digits("abc", 6), "");
  assert.equal(R.digits(null, 6), "");
});

test("password form: the first problem in order", () => {
  const cases = [
    [{ needsCurrent: true, current: "", next: "abcdef", confirm: "abcdef" }, "请输入当前密码"],
    [{ needsCurrent: false, current: "", next: "abcdef", confirm: "abcdef" }, ""],
    [{ needsCurrent: true, current: "old", next: "abcde", confirm: "abcde" }, "新密码长度不少于 6 位"],
    [{ needsCurrent: false, next: "abcdef", confirm: "abcdeg" }, "两次输入的新密码不一致"],
    [{ needsCurrent: true, current: "x", next: "密码六个字啊", confirm: "密码六个字啊" }, ""],
  ];
  for (const [form, expected] of cases) assert.equal(R.passwordError(form), expected, JSON.stringify(form));
});

test("account rows: id, phone and name fall back in order", () => {
  assert.deepEqual(plain(R.accountId({ shortId: "12345678" }, { uid: "u1" })), { text: "12345678", title: "u1" });
  const derived = R.accountId({}, { uid: "u1" });
  assert.match(derived.text, /^\d{8}$/);
  assert.equal(derived.text, page.window.QM_UI.numericShortId("u1"));
  assert.deepEqual(plain(R.accountId({ shortId: "  " }, null)), { text: "—", title: "" });

  assert.deepEqual(plain(R.phoneLine({ phone: "13812345678" }, { phoneMasked: "139****0000" })), { text: "138****5678", known: true });
  assert.deepEqual(plain(R.phoneLine({ phone: null }, { phoneMasked: "139****0000" })), { text: "139****0000", known: true });
  assert.deepEqual(plain(R.phoneLine(null, { phoneMasked: ["x"] })), { text: "未绑定", known: false }, "a wrong type from another client");

  assert.equal(R.userName({ nickname: "  小栖 " }, false), "小栖");
  assert.equal(R.userName({ nickname: "" }, true), "已登录");
  assert.equal(R.userName({ nickname: ["x"] }, false), "未登录");
});

test("dock editing: the last module stays, adds append, moves land before or after", () => {
  let r = R.removeFromDock(["todo", "memo"], "todo");
  assert.deepEqual(plain(r), { ok: true, ids: ["memo"] });
  r = R.removeFromDock(["memo"], "memo");
  assert.deepEqual(plain(r), { ok: false, ids: ["memo"], error: "至少要留一个模块在 Dock 上" });

  assert.deepEqual(plain(R.addToDock(["memo"], "course").ids), ["memo", "course"]);
  assert.equal(R.addToDock(["memo"], "memo").ok, false, "already there");
  assert.equal(R.addToDock(["memo"], "stats").ok, false, "statistics never sit on the dock");

  const ids = ["a", "b", "c", "d"];
  const moves = [
    ["a", "c", false, "bacd"], ["a", "c", true, "bcad"], ["d", "a", false, "dabc"],
    ["b", "b", true, "abcd"], ["a", "zz", true, "abcd"],
  ];
  for (const [id, target, after, expected] of moves) {
    assert.equal(R.moveInDock(ids, id, target, after).join(""), expected, `${id} → ${target} ${after}`);
  }
});

test("a drag starts at 4 px; the drop lands on the half under the pointer", () => {
  assert.equal(R.dragStarted(3), false);
  assert.equal(R.dragStarted(-3), false);
  assert.equal(R.dragStarted(4), true);
  assert.equal(R.dragStarted(-4), true);
  const rows = [{ id: "a", top: 0, bottom: 40 }, { id: "b", top: 46, bottom: 86 }, { id: "c", top: 92, bottom: 132 }];
  const cases = [
    [-20, "a", false], [10, "a", false], [25, "a", true], [50, "b", false], [70, "b", true],
    [43, "b", false], // the gap between two rows: before the lower one
    [120, "c", true], [300, "c", true],
  ];
  for (const [y, id, after] of cases) assert.deepEqual(plain(R.dropAt(rows, y)), { id, after }, `y ${y}`);
  assert.equal(R.dropAt([], 10), null);
});

test("catalogue texts: FAQ, legal paragraphs and support contacts", () => {
  assert.equal(R.faqItems(null).length, 3, "no server: the built-in three");
  assert.deepEqual(R.faqItems({ faq: "nope" }).map((f) => f.q), R.BUILTIN_FAQ.map((f) => f.q));
  assert.deepEqual(plain(R.faqItems({ faq: [{ q: " 问一 ", a: " 答 " }, { q: "", a: "无问" }, null, { q: "问二", a: 5 }] })),
    [{ q: "问一", a: "答" }, { q: "问二", a: "5" }]);

  assert.deepEqual(plain(R.paragraphs("  第一段\r\n\r\n  第二段 <b>x</b>\n\n\n第三段  ")), ["第一段", "第二段 <b>x</b>", "第三段"]);
  assert.deepEqual(plain(R.paragraphs(null)), []);

  assert.equal(R.supportOf({ ok: false, support: {} }), null);
  assert.equal(R.supportOf({ ok: true, support: [] }), null);
  const s = R.supportOf({ ok: true, support: { siteUrl: " https://qimu.example ", qq: 12345, phone: "", workTime: "9:00-18:00" } });
  assert.deepEqual(plain(R.contactRows(s).map((row) => [row.label, row.value])),
    [["官网", "https://qimu.example"], ["客服QQ", "12345"], ["工作时间", "9:00-18:00"]], "no phone: no 电话 row");
  assert.equal(R.telLink(" 400 123 4567 "), "tel:4001234567");
});

test("crop: a 4000 × 3000 photo is scaled to 640 × 480 and starts centred at the covering scale", () => {
  assert.deepEqual(plain(C.fitted(4000, 3000)), { width: 640, height: 480 });
  assert.deepEqual(plain(C.fitted(300, 2000)), { width: 96, height: 640 });
  assert.deepEqual(plain(C.fitted(500, 400)), { width: 500, height: 400 }, "small pictures stay as they are");
  const st = C.start(640, 480);
  assert.equal(st.sMin, 280 / 480);
  assert.equal(st.sMax, 3 * st.sMin);
  assert.equal(st.top, 0);
  assert.equal(st.left, (280 - 640 * st.sMin) / 2);
  assert.equal(C.sliderOf(st), 0);
});

test("crop: at the smallest zoom no drag or zoom-out leaves empty space in the circle", () => {
  let st = C.start(640, 480);
  const covers = (s) => s.left <= 0 && s.top <= 0 && s.left + s.w * s.s >= 280 - 1e-9 && s.top + s.h * s.s >= 280 - 1e-9;
  for (const [dx, dy] of [[500, 0], [-500, 0], [0, 300], [0, -300], [123, -77]]) {
    st = C.drag(st, dx, dy);
    assert.ok(covers(st), `after ${dx},${dy}: ${JSON.stringify(st)}`);
  }
  st = C.wheel(st, 120, 0, 0); // zoom out at the smallest scale
  assert.equal(st.s, st.sMin);
  assert.ok(covers(st));
  assert.equal(C.drag(C.start(640, 480), 0, 50).top, 0, "the picture is exactly as tall as the viewport: no vertical play");
});

test("crop: wheel and slider zoom within the limits; the exported square follows offset and zoom", () => {
  let st = C.start(640, 480);
  // A wheel step up zooms in by 1.08 around the pointer: the picture point under it stays put.
  const px = 200;
  const py = 100;
  const ix = (px - st.left) / st.s;
  const iy = (py - st.top) / st.s;
  st = C.wheel(st, -100, px, py);
  assert.ok(Math.abs(st.s - st.sMin * 1.08) < 1e-12);
  assert.ok(Math.abs(st.left + ix * st.s - px) < 1e-9 && Math.abs(st.top + iy * st.s - py) < 1e-9);
  assert.equal(C.sliderOf(st), Math.round(((st.s - st.sMin) / (st.sMax - st.sMin)) * 100));
  for (let i = 0; i < 40; i++) st = C.wheel(st, -100, px, py);
  assert.equal(st.s, st.sMax, "never beyond three times the covering scale");

  st = C.fromSlider(C.start(640, 480), 100);
  assert.equal(st.s, st.sMax);
  assert.equal(C.fromSlider(st, -5).s, st.sMin, "the slider is held to 0 … 100");

  // At scale 1 with the picture's corner at (-100, -50): the circle's square is 280 px from (100, 50).
  const sq = C.square(C.clamp({ w: 640, h: 480, sMin: 0.5, sMax: 1.5, s: 1, left: -100, top: -50 }));
  assert.deepEqual(plain(sq), { x: 100, y: 50, side: 280 });
  const start = C.square(C.start(640, 480));
  const round = (o) => Object.fromEntries(Object.entries(o).map(([k, v]) => [k, Math.round(v * 1e6) / 1e6]));
  assert.deepEqual(round(start), { x: 80, y: 0, side: 480 }, "the starting crop is the centred full-height square");
});
