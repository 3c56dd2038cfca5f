"use strict";
// The UI kit's pure helpers as tables, at fixed clocks, in a time zone with daylight saving.
process.env.TZ = "Europe/Berlin";
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

const KIT = ["kit/icons.js", "kit/ui/"];
// Wednesday 2026-03-04 10:00 local time.
const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();

function kit(options = {}) {
  const page = createPage({ now: NOW, scripts: KIT, ...options });
  return { page, U: page.window.QM_UI, W: page.window };
}

test("esc shows markup literally and escapes the ampersand first", () => {
  const { page, U } = kit();
  const cases = [
    [null, ""],
    [undefined, ""],
    [0, "0"],
    ["<img src=x onerror='a()'>", "&lt;img src=x onerror=&#39;a()&#39;&gt;"],
    ['Tom & "Jerry"', "Tom &amp; &quot;Jerry&quot;"],
    ["&lt;", "&amp;lt;"],
  ];
  for (const [input, out] of cases) assert.equal(U.esc(input), out, String(input));
  const box = page.document.createElement("div");
  box.innerHTML = U.esc("<b>x</b> & 'y'");
  assert.equal(box.textContent, "<b>x</b> & 'y'");
  assert.equal(box.children.length, 0);
  page.close();
});

test("html escapes every value unless it is markup; arrays join; null, undefined and false leave nothing except as an attribute value", () => {
  const { page, U } = kit();
  const { html, trusted } = U;
  const evil = "<img src=x onerror='a()'>";
  const cases = [
    [html`<p title="${'"><script>'}">${evil}</p>`, '<p title="&quot;&gt;&lt;script&gt;">&lt;img src=x onerror=&#39;a()&#39;&gt;</p>'],
    [html`<b>${html`<i>${evil}</i>`}</b>`, "<b><i>&lt;img src=x onerror=&#39;a()&#39;&gt;</i></b>"],
    [html`${["<a>", html`<br>`, trusted("<hr>"), 0]}`, "&lt;a&gt;<br><hr>0"],
    [html`[${null}${undefined}${false}${""}]`, "[]"],
    // A boolean that is a whole attribute value states itself; inside other text it stays silent.
    [html`<b aria-pressed="${false}" aria-expanded='${true}' class="a${false}" title="${false} x">`,
      `<b aria-pressed="false" aria-expanded='true' class="a" title=" x">`],
    [html`${U.icon("nope", 12)}${U.icon("plus", 12).length > 0}`, "true"],
  ];
  for (const [out, want] of cases) assert.equal(String(out), want);
  const markup = html`<span>${"甲"}</span>`;
  assert.ok(markup instanceof U.Markup, "markup stays marked through the helper");
  assert.equal(markup + "!", "<span>甲</span>!", "and behaves as its text elsewhere");
  assert.match(String(html`${U.icon("plus", 12)}`), /^<svg class="ic"/, "icons are markup");
  const box = page.document.createElement("div");
  box.innerHTML = html`<div>${evil}</div>`;
  assert.equal(box.querySelector("img"), null);
  page.close();
});

test("day and clock formats read back exactly, without roll-over", () => {
  const { page, U, W } = kit();
  const D = (...a) => new W.Date(...a);
  assert.equal(U.fmtDate(D(2026, 2, 5)), "2026-03-05");
  assert.equal(U.fmtClock(D(2026, 2, 5, 7, 4)), "07:04");
  assert.equal(U.todayStr(), "2026-03-04");
  assert.equal(U.pad2(7), "07");
  assert.equal(U.pad2(123), "123");
  assert.equal(U.dotDate(D(2026, 0, 9)), "2026.01.09");
  const dates = [
    ["2024-02-29", [2024, 1, 29]],
    ["2026-12-31", [2026, 11, 31]],
    ["0099-05-06", [99, 4, 6]],
    ["2026/03/05", [2026, 2, 5]], // separators are not examined
    ["2026-02-31", null],
    ["2025-02-29", null],
    ["2026-13-01", null],
    ["2026-00-10", null],
    ["2026-2-3", null],
    ["2026-02-3 ", null],
    ["2026-ab-03", null],
    [" 2026-02-03", null],
    ["", null],
    [null, null],
    [undefined, null],
  ];
  for (const [text, want] of dates) {
    const got = U.parseDate(text);
    if (!want) {
      assert.equal(got, null, String(text));
      continue;
    }
    assert.deepEqual([got.getFullYear(), got.getMonth(), got.getDate(), got.getHours()], [...want, 0], text);
  }
  const clocks = [
    [" 9:05 ", { h: 9, m: 5 }],
    ["09:05", { h: 9, m: 5 }],
    ["23:59", { h: 23, m: 59 }],
    ["0:00", { h: 0, m: 0 }],
    ["24:00", null],
    ["12:60", null],
    ["9:5", null],
    ["123:00", null],
    ["9.05", null],
    ["", null],
    [null, null],
  ];
  for (const [text, want] of clocks) assert.deepEqual(U.parseClock(text), want, String(text));
  page.close();
});

test("weekdays, day differences across daylight saving and timestamps", () => {
  const { page, U, W } = kit();
  const D = (...a) => new W.Date(...a);
  assert.equal(U.weekdayCn(D(2026, 2, 2)), "一");
  assert.equal(U.weekdayCn(D(2026, 2, 8)), "日");
  assert.equal(U.weekdayFull(D(2026, 2, 8)), "周日");
  assert.equal(U.weekdayFull(D(2026, 2, 7)), "周六");
  // Berlin switches to summer time on 29 March 2026 and back on 25 October 2026.
  assert.equal(U.daysBetween(D(2026, 2, 28, 23, 30), D(2026, 2, 30, 0, 10)), 2);
  assert.equal(U.daysBetween(D(2026, 9, 26), D(2026, 9, 24, 22)), -2);
  assert.equal(U.daysBetween(D(2026, 0, 1), D(2027, 0, 1)), 365);
  assert.equal(U.dateOnly(D(2026, 2, 29, 15, 45)).getTime(), D(2026, 2, 29).getTime());
  assert.equal(U.cnDate(D(2026, 0, 5, 8).getTime()), "2026年01月05日");
  assert.equal(U.fmtDateTime(D(2026, 0, 5, 8, 3).getTime()), "2026-01-05 08:03");
  for (const bad of [0, -5, null, undefined, ""]) {
    assert.equal(U.cnDate(bad), "", String(bad));
    assert.equal(U.fmtDateTime(bad), "—", String(bad));
  }
  page.close();
});

test("relative labels against a fixed clock", () => {
  const { page, U, W } = kit();
  const D = (...a) => new W.Date(...a);
  const label = [
    [D(2026, 2, 4), "今天", "今天"],
    [D(2026, 2, 5, 23), "明天", "明天"],
    [D(2026, 2, 6), "后天", "后天"],
    [D(2026, 2, 3), "昨天", "昨天"],
    [D(2026, 2, 7), "3 月 7 日 周六", "3月7日"],
    [D(2026, 0, 1), "1 月 1 日 周四", "1月1日"],
    [D(2027, 0, 2), "2027 年 1 月 2 日 周六", "2027-01-02"],
    [D(2025, 11, 30), "2025 年 12 月 30 日 周二", "2025-12-30"],
  ];
  for (const [d, long, short] of label) {
    assert.equal(U.futureDateLabel(d), long, long);
    assert.equal(U.futureDateShort(d), short, short);
  }
  assert.equal(U.futureDateShort("2026-03-05"), "明天");
  const min = 60000;
  const hour = 60 * min;
  const friendly = [
    [0, ""],
    [-1, ""],
    [null, ""],
    [NOW + 30000, "刚刚"],
    [NOW - 59999, "刚刚"],
    [NOW - 60000, "1 分钟前"],
    [NOW - 59 * min, "59 分钟前"],
    [NOW - hour, "1 小时前"],
    [NOW - 23 * hour, "23 小时前"],
    [D(2026, 2, 3, 9).getTime(), "昨日"],
    [D(2026, 2, 2, 12).getTime(), "前日"],
    [D(2026, 1, 27, 12).getTime(), "02-27"],
    [D(2025, 11, 31, 12).getTime(), "2025-12-31"],
  ];
  for (const [ts, want] of friendly) assert.equal(U.friendlyTime(ts), want, `${ts} → ${want}`);
  page.close();
  // A midnight clock: 25 hours ago is two calendar days back.
  const late = kit({ now: new Date(2026, 2, 4, 0, 30).getTime() });
  assert.equal(late.U.friendlyTime(new Date(2026, 2, 2, 23, 30).getTime()), "前日");
  late.page.close();
});

test("phone masking and the numeric short id", () => {
  const { page, U } = kit();
  const phones = [
    ["13812341234", "138****1234"],
    ["  13812341234 ", "138****1234"],
    ["1234567", "1234567"],
    [" 1234567 ", "1234567"],
    ["12345678", "123****5678"],
    [13812341234, "138****1234"],
    [null, ""],
  ];
  for (const [raw, want] of phones) assert.equal(U.maskPhone(raw), want, String(raw));
  const ids = [
    ["abc", "90920331"],
    [" abc ", "90920331"],
    ["", ""],
    ["   ", ""],
    [null, ""],
  ];
  for (const [uid, want] of ids) assert.equal(U.numericShortId(uid), want, String(uid));
  // Code units, not bytes: a Chinese id hashes as 16-bit units and stays eight digits.
  assert.match(U.numericShortId("用户甲"), /^\d{8}$/);
  assert.notEqual(U.numericShortId("用户甲"), U.numericShortId("用户乙"));
  page.close();
});

test("asset addresses follow the service in use", () => {
  const cases = [
    [{ getEnv: () => "http://127.0.0.1:3000/api" }, "/uploads/a.png", "http://127.0.0.1:3000/uploads/a.png"],
    [{ getEnv: () => "https://q.example/api/" }, "uploads/a.png", "https://q.example/uploads/a.png"],
    [{ getEnv: () => "https://q.example/sub/api" }, " /x.png ", "https://q.example/sub/x.png"],
    [{ getEnv: () => "", DEFAULT_ENV: "http://d.example/api" }, "/x.png", "http://d.example/x.png"],
    [{ getEnv: () => "http://h/api" }, "HTTPS://cdn.example/a.png", "HTTPS://cdn.example/a.png"],
    [{ getEnv: () => "http://h/api" }, "http://cdn.example/a.png", "http://cdn.example/a.png"],
    [{ getEnv: () => "http://h/api" }, "", null],
    [{ getEnv: () => "http://h/api" }, "   ", null],
    [{ getEnv: () => "http://h/api" }, null, null],
    [{ getEnv: () => "" }, "/x.png", null],
    [null, "/x.png", null],
  ];
  for (const [cloud, path, want] of cases) {
    const { page, U } = kit({ setup: (w) => { if (cloud) w.QM_CLOUD = cloud; } });
    assert.equal(U.resolveAssetUrl(path), want, `${path} → ${want}`);
    page.close();
  }
});

test("icons: the full line set, one filled icon, and the emoji table", () => {
  const { page, U, W } = kit();
  const names = Object.keys(W.QM_ICONS.LINE);
  assert.equal(names.length, 103);
  for (const n of ["pin", "settings", "users", "winRestore", "alignJustify", "copy", "qr", "heart"]) {
    assert.ok(names.includes(n), n);
  }
  const box = page.document.createElement("div");
  box.innerHTML = U.icon("calendar", 20);
  const svg = box.firstChild;
  assert.equal(svg.getAttribute("class"), "ic");
  assert.equal(svg.getAttribute("width"), "20");
  assert.equal(svg.getAttribute("viewBox"), "0 0 24 24");
  assert.equal(svg.getAttribute("stroke-width"), "1.6");
  assert.equal(svg.getAttribute("fill"), "none");
  assert.equal(svg.getAttribute("aria-hidden"), "true");
  box.innerHTML = U.icon("heartFill");
  assert.equal(box.firstChild.getAttribute("fill"), "currentColor");
  assert.equal(box.firstChild.getAttribute("width"), "16");
  for (const bad of ["nope", "", undefined, "toString", "__proto__"]) assert.equal(U.icon(bad), "", String(bad));
  const emoji = [["🔥\uFE0F", "fire"], [" 🌱 ", "sprout"], ["✍\uFE0F", "edit"], ["🌟", "star"], ["🍕", "tag"], [null, "tag"]];
  for (const [e, want] of emoji) assert.equal(U.iconForEmoji(e), want, String(e));
  page.close();
});

test("empty state escapes its texts and defaults to the note icon", () => {
  const { page, U } = kit();
  const box = page.document.createElement("div");
  box.innerHTML = U.empty("<i>没有</i>", "a & b");
  assert.equal(box.querySelector(".empty-title").textContent, "<i>没有</i>");
  assert.equal(box.querySelector(".empty-sub").textContent, "a & b");
  assert.equal(box.querySelector(".empty-ic svg").getAttribute("width"), "26");
  assert.equal(box.querySelector(".empty-ic path").getAttribute("d"), page.window.QM_ICONS.LINE.note);
  box.innerHTML = U.empty("x");
  assert.equal(box.querySelector(".empty-sub"), null);
  page.close();
});

test("lunar wrappers: badge priority with a stand-in calendar, fallbacks on absence and errors", () => {
  const { page, U, W } = kit();
  const D = (...a) => new W.Date(...a);
  // Stand-in: 1 May is a festival and a term; 2 May a term; 3 May the first of leap month 6;
  // 4 May an ordinary lunar day; 5 May a make-up working day; 6 May a day off.
  W.QM_LUNAR = {
    getDayFestivals: (d) => (d.getDate() === 1 ? [{ name: "劳动节" }, { name: "其它" }] : d.getDate() === 7 ? ["七夕节"] : []),
    getTerm: (y, m, d) => (d <= 2 ? "立夏" : null),
    solarToLunar: (d) => (d.getDate() === 3 ? { year: 2025, month: 6, day: 1, isLeap: true } : { year: 2026, month: 3, day: 17, isLeap: false }),
    getHoliday: (y, m, d) => (d === 5 ? { t: "班", k: "班" } : d === 6 ? { t: "劳动", k: "休" } : null),
    lunarYearOf: () => 2025,
    lunarToSolar: (y, m, d) => (d === 30 ? null : D(2026, 0, 1)),
  };
  const rows = [
    [1, { text: "劳动节", level: "festival" }, true, "劳动节"],
    [2, { text: "立夏", level: "term" }, true, "立夏"],
    [3, { text: "闰六月", level: "month" }, false, "闰六月"],
    [4, { text: "十七", level: "day" }, false, "三月十七"],
    [7, { text: "七夕节", level: "festival" }, true, "七夕节"],
  ];
  for (const [day, badge, purple, chinese] of rows) {
    assert.deepEqual(U.getCalendarBadge(D(2026, 4, day)), badge, `badge ${day}`);
    assert.deepEqual(U.dayLabelInfo(D(2026, 4, day)), { text: badge.text, purple }, `label ${day}`);
    assert.equal(U.chineseDayLabel(D(2026, 4, day)), chinese, `chinese ${day}`);
  }
  assert.equal(U.lunarDayLabel(D(2026, 4, 3)), "闰六月");
  assert.equal(U.lunarDayLabel(D(2026, 4, 4)), "十七");
  assert.equal(U.restMark(D(2026, 4, 5)), "班");
  assert.equal(U.restMark(D(2026, 4, 6)), "休");
  assert.equal(U.restMark(D(2026, 4, 8)), null);
  assert.deepEqual(U.holidayOf(D(2026, 4, 6)), { t: "劳动", k: "休" });
  assert.equal(U.lunarYearOf(D(2026, 0, 5)), 2025);
  assert.equal(U.lunarToSolar(2025, 8, 30), null);
  assert.equal(U.lunarMonthDayCn(8, 15), "八月十五");
  assert.equal(U.lunarMonthDayCn(12, 30), "腊月三十");
  for (const [m, d] of [[0, 1], [13, 1], [1, 0], [1, 31], [1.5, 2]]) assert.equal(U.lunarMonthDayCn(m, d), "", `${m}-${d}`);

  const fallbacks = (label) => {
    assert.deepEqual(U.getCalendarBadge(D(2026, 4, 1)), { text: "", level: "day" }, label);
    assert.deepEqual(U.dayLabelInfo(D(2026, 4, 1)), { text: "", purple: false }, label);
    assert.equal(U.festivalName(D(2026, 4, 1)), "", label);
    assert.equal(U.termName(D(2026, 4, 1)), "", label);
    assert.equal(U.lunarDayLabel(D(2026, 4, 1)), "", label);
    assert.equal(U.chineseDayLabel(D(2026, 4, 1)), "", label);
    assert.equal(U.lunarYearOf(D(2026, 0, 5)), 2026, label);
    assert.equal(U.lunarToSolar(2026, 1, 1), null, label);
    assert.equal(U.holidayOf(D(2026, 4, 1)), null, label);
    assert.equal(U.restMark(D(2026, 4, 1)), null, label);
  };
  const boom = () => { throw new Error("broken table"); };
  W.QM_LUNAR = { getDayFestivals: boom, getTerm: boom, solarToLunar: boom, getHoliday: boom, lunarYearOf: boom, lunarToSolar: boom };
  fallbacks("raising calendar");
  delete W.QM_LUNAR;
  fallbacks("no calendar");
  page.close();
});

test("lunar wrappers over the real lunar calendar", () => {
  const { page, U, W } = kit({ scripts: ["lib/lunar.js", ...KIT] });
  const D = (...a) => new W.Date(...a);
  assert.deepEqual(U.getCalendarBadge(D(2025, 9, 6)), { text: "中秋节", level: "festival" });
  assert.deepEqual(U.getCalendarBadge(D(2026, 3, 5)), { text: "清明", level: "term" });
  assert.equal(U.restMark(D(2026, 1, 14)), "班");
  assert.equal(U.restMark(D(2026, 1, 16)), "休");
  assert.equal(U.restMark(D(2027, 1, 16)), null);
  assert.equal(U.fmtDate(U.lunarToSolar(2025, 8, 15)), "2025-10-06");
  assert.equal(U.lunarYearOf(D(2026, 1, 16)), 2025);
  assert.equal(U.lunarYearOf(D(2026, 1, 17)), 2026);
  assert.deepEqual(U.getCalendarBadge(D(2025, 6, 25)), { text: "闰六月", level: "month" });
  page.close();
});
