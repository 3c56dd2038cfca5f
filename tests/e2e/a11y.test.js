"use strict";
// Keyboard and screen-reader access in Chromium: where the focus lands after each action, the
// contrast of focus indicators and text computed from the real styles in both appearances,
// axe-core over the views and dialogs, and every dialog and popover fitting a 960 × 640 window at
// the largest text size. One browser and one server for the file; sync is switched off.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { sharedApp } = require("../support/app");
const { install, axe } = require("../support/a11y");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-a11y-shots-"));
const app = sharedApp();

const day = (offset) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};
const T = (id, title, extra) => ({ id, title, done: false, date: "", time: "", tag: "", note: "", created: 0, ...extra });

// Newest first in the list: a, b, c, e; d is done. a is overdue and urgent.
function seed(long = false) {
  const name = (s) => (long ? s + "·一个非常非常长的项目名字用来撑满侧栏和菜单" : s);
  const todos = [
    T("a", long ? "写周报".repeat(30) : "写周报", { date: day(-1), tag: name("工作"), q: 1, created: 5 }),
    T("b", "买菜", { date: day(0), time: "23:59", created: 4 }),
    T("c", "体检", { note: "空腹\n带上医保卡", created: 3 }),
    T("d", "读书", { done: true, doneAt: 10, created: 2 }),
    T("e", "整理照片", { q: 3, tag: name("生活"), created: 1 }),
  ];
  const tags = [name("工作"), name("生活")];
  for (let i = 1; i <= (long ? 12 : 0); i++) tags.push(name("项目" + i));
  return { todos, mine: { todoTags: tags } };
}

async function open(t, { theme = "light", width, height, fontSize = 14, language = "zh-CN", long = false } = {}) {
  const { page } = await app.open(t, {
    width,
    height,
    storage: {
      qimu_cloud_off: "1",
      qimu_theme_mode: theme,
      qimu_settings_v1: JSON.stringify({ fontSize, language, soundDone: false }),
      qimu_payload_v1: JSON.stringify(seed(long)),
    },
  });
  await page.waitForSelector(".todo-card");
  await install(page);
  page.seeded = seed(long);
  return page;
}

/** Back to the seeded list: no dialog or popover, the view state as at start. */
async function reset(page, state = {}) {
  for (let i = 0; i < 4 && (await page.locator(".modal-mask, .qm-login-mask, .dropdown-menu, .dropdown-panel, #avatarPopover").count()); i++) {
    await page.keyboard.press("Escape");
  }
  await page.evaluate(({ data, state }) => {
    window.QM_STORE.commit(data);
    Object.assign(window.QM_MODULES.todo.state, {
      scope: "all", view: "all", keyword: "", sort: "manual", tagFilter: "", doneOpen: false, groupOpen: true, searchOpen: false,
    }, state);
    window.QM_SHELL.go("todo");
  }, { data: page.seeded, state });
}

/** What has the focus, matched against `selector`. */
function focused(page, selector) {
  return page.evaluate((sel) => {
    const a = document.activeElement;
    const what = !a || a === document.body ? "the page body" : a.outerHTML.slice(0, 120);
    return { ok: !!a && a !== document.body && a.matches(sel), what };
  }, selector);
}

const card = (id, part) => `.todo-card[data-id="${id}"]` + (part ? ` [data-act="${part}"]` : "");

async function keys(page, ...list) {
  for (const k of list) await page.keyboard.press(k);
}

// Each row: where the focus starts, the keys, and where it must land (found by what it is).
const FOCUS_AFTER = [
  { name: "checking a task: the card that takes its place", start: card("a", "toggle"), keys: ["Space"], want: card("b", "toggle") },
  { name: "checking a task with the completed section open: the same card there", state: { doneOpen: true },
    start: card("a", "toggle"), keys: ["Space"], want: `.todo-done-list ${card("a", "toggle")}` },
  { name: "unchecking a completed task: the same card in the list", state: { doneOpen: true },
    start: card("d", "toggle"), keys: ["Space"], want: `.todo-list ${card("d", "toggle")}` },
  { name: "saving the editor: its button on the redrawn card", start: card("b", "edit"), keys: ["Enter"],
    then: async (page) => {
      await page.fill(".te-title", "买菜和水果");
      await page.focus(".todo-editor [data-act='ok']");
      await keys(page, "Enter");
    }, want: card("b", "edit") },
  { name: "cancelling the editor with Escape: the card", start: card("c"), keys: ["Enter", "Escape"], want: card("c") },
  { name: "deleting from the editor: the next card", start: card("b", "edit"), keys: ["Enter"],
    then: async (page) => {
      await page.focus(".te-delete");
      await keys(page, "Enter");
      await page.locator(".modal-confirm").waitFor();
      await page.focus(".modal-confirm [data-act='ok']");
      await keys(page, "Enter");
    }, want: card("c") },
  ...[["date", ["ArrowRight", "Enter"]], ["time", ["ArrowDown", "Enter"]], ["q", ["ArrowDown", "Enter"]], ["date", ["Escape"]]].map(([pop, then]) => ({
    name: `${then[0] === "Escape" ? "dismissing" : "choosing in"} the ${pop} picker: its button`, start: card("a", "edit"), keys: ["Enter"],
    then: async (page) => {
      await page.focus(`[data-pop='${pop}']`);
      await keys(page, "Enter", ...then);
    }, want: `.todo-editor [data-pop="${pop}"]` })),
  { name: "Tab out of the date picker: on past its button", start: card("a", "edit"), keys: ["Enter"],
    then: async (page) => {
      await page.focus("[data-pop='date']");
      await keys(page, "Enter", "Tab");
    }, want: '.todo-editor [data-pop="time"]' },
  { name: "choosing a sort: the redrawn sort button", start: "[data-act='sort']", keys: ["Enter", "ArrowDown", "Enter"], want: "[data-act='sort']" },
  { name: "dismissing the sort menu: the sort button", start: "[data-act='sort']", keys: ["Enter", "Escape"], want: "[data-act='sort']" },
  { name: "Tab out of the sort menu: the next button", start: "[data-act='sort']", keys: ["Enter", "Tab"], want: "[data-act='tags']" },
  { name: "choosing a tag filter: the redrawn tag button", start: "[data-act='tags']", keys: ["Enter", "ArrowDown", "Enter"], want: "[data-act='tags']" },
  { name: "choosing a view: the redrawn view button", start: "[data-view='week']", keys: ["Enter"], want: "[data-view='week'][aria-pressed='true']" },
  { name: "clearing the search: the search button", start: "[data-act='search']", keys: ["Enter", "k", "Tab", "Enter"], want: "[data-act='search']" },
  { name: "choosing a sidebar row: the same row, now current", start: '[data-scope="inbox"] [data-act="scope"]', keys: ["Enter"],
    want: '[data-scope="inbox"] [data-act="scope"][aria-current="true"]' },
  { name: "a project menu's dialog cancelled: the project's ··· button", start: '[data-more="tag:工作"]', keys: ["Enter", "ArrowDown", "Enter"],
    then: async (page) => {
      await page.locator(".pj-dialog").waitFor();
      await keys(page, "Escape");
    }, want: '[data-more="tag:工作"]' },
  { name: "an avatar menu entry: the avatar button", start: "#user-avatar", keys: ["Enter", "ArrowDown", "ArrowDown", "ArrowDown", "Enter"], want: "#user-avatar" },
  { name: "dismissing the avatar menu: the avatar button", start: "#user-avatar", keys: ["Enter", "Escape"], want: "#user-avatar" },
  { name: "the sign-in entry of the avatar menu, closed again: the avatar button", start: "#user-avatar", keys: ["Enter", "ArrowDown", "Enter"],
    then: async (page) => {
      await page.locator(".qm-login-card").waitFor();
      assert.ok((await focused(page, "[data-f='phone']")).ok, "the dialog takes the focus");
      await keys(page, "Escape");
    }, want: "#user-avatar" },
];

test("the focus lands on the control that opened a popup, or on its successor, never on the page", async (t) => {
  const page = await open(t);
  const wrong = [];
  for (const row of FOCUS_AFTER) {
    await reset(page, row.state);
    await page.focus(row.start);
    await keys(page, ...row.keys);
    if (row.then) await row.then(page);
    const at = await focused(page, row.want);
    if (!at.ok) wrong.push(`${row.name}: focus on ${at.what}`);
  }
  assert.deepEqual(wrong, []);
  // the check button says what it checks and whether it is checked
  await reset(page, { doneOpen: true });
  assert.deepEqual(await page.$eval(card("d", "toggle"), (b) => [b.getAttribute("role"), b.getAttribute("aria-checked"), b.getAttribute("aria-label")]),
    ["checkbox", "true", "完成：读书"]);
  assert.match(await page.getAttribute(card("a"), "aria-label"), /^写周报，已逾期，昨天，马上做，工作$/);
});

// ---- contrast ----

// [what, selector, "ring" | "text" | "placeholder", frame]: a ring is measured with the element
// focused from the keyboard; "frame" names the element whose border shows a field's focus.
const MAIN = [
  ["title-bar button", "#tb-refresh", "ring"],
  ["points capsule", "#tb-points", "ring"],
  ["window button", "#win-close", "ring"],
  ["dock button", '.dock-item[data-id="calendar"]', "ring"],
  ["avatar button", "#user-avatar", "ring"],
  ["sidebar row (current)", ".todo-side-row.on .todo-side-main", "ring"],
  ["sidebar ···", '.todo-side-more[data-more="inbox"]', "ring"],
  ["view button", ".todo-tab.on", "ring"],
  ["sort button", "[data-act='sort']", "ring"],
  ["task card", card("a"), "ring"],
  ["check button", card("a", "toggle"), "ring"],
  ["quick-add box", "#q-add", "ring", ".todo-add"],
  ["dock label", '.dock-item[data-id="calendar"] .dock-label', "text"],
  ["count", ".todo-count", "text"],
  ["quick-add placeholder", "#q-add", "placeholder"],
  ["current view (accent text)", ".todo-tab.on", "text"],
  ["current sidebar row (accent text)", ".todo-side-row.on .todo-side-name", "text"],
  ["overdue pill", ".todo-due.overdue", "text"],
  ["priority words", ".todo-prio", "text"],
  ["project chip", ".todo-chip", "text"],
  ["note", ".todo-card-note", "text"],
  ["done task", ".todo-card.done .todo-card-title span", "text"],
  ["completed bar", ".todo-done-bar", "text"],
  ["points balance (accent text)", "#headerPointsVal", "text"],
  ["avatar icon (accent)", "#user-avatar", "text"],
];

/** Opens something and answers the rows to measure in it. */
const DIALOGS = [
  ["sort menu", async (page) => { await page.focus("[data-act='sort']"); await keys(page, "Enter"); },
    [["menu row", ".dropdown-menu .dd-item:focus", "ring"], ["chosen row (accent text)", ".dd-item.active", "text"]]],
  ["project menu", async (page) => { await page.focus('[data-more="tag:工作"]'); await keys(page, "Enter"); },
    [["danger row", ".dd-item.danger", "text"]]],
  ["avatar menu", async (page) => { await page.focus("#user-avatar"); await keys(page, "Enter"); },
    [["avatar row", ".avatar-head:focus", "ring"], ["sign-in row (accent text)", ".avatar-signin", "text"], ["VIP", ".avatar-vip", "text"]]],
  ["task editor", async (page) => { await page.focus(card("a", "edit")); await keys(page, "Enter"); },
    [["title field", ".te-title", "ring", ".te-title"], ["picker button", "[data-pop='date']", "ring"], ["close button", ".modal-x", "ring"],
      ["cancel button", ".modal-foot .btn:not(.btn-primary)", "ring"], ["save button", ".btn-primary", "ring"], ["field label", ".te-field > label", "text"],
      ["hint", ".te-hint", "text"], ["delete button", ".te-delete", "text"], ["tag placeholder", ".te-tag", "placeholder"]]],
  ["empty title refused", async (page) => {
    await page.focus(card("c", "edit"));
    await keys(page, "Enter");
    await page.fill(".te-title", "");
    await page.click(".todo-editor [data-act='ok']");
  }, [["field error", ".field-error", "text"], ["picker placeholder", "[data-pop='time'] .te-ph", "text"]]],
  ["date picker", async (page) => { await page.focus(card("a", "edit")); await keys(page, "Enter"); await page.focus("[data-pop='date']"); await keys(page, "Enter"); },
    [["day", ".pk-day:focus", "ring"], ["weekday", ".pk-cal-week span", "text"], ["other month's day", ".pk-day.dim", "text"],
      ["lunar label", ".pk-day:not(.dim):not(.on):not(.today) .pk-lunar.day", "text"]]],
  ["time picker", async (page) => { await page.focus(card("a", "edit")); await keys(page, "Enter"); await page.focus("[data-pop='time']"); await keys(page, "Enter"); },
    [["time row", ".pk-row:focus", "ring"]]],
  ["delete confirmation", async (page) => {
    await page.focus(card("a", "edit"));
    await keys(page, "Enter");
    await page.focus(".te-delete");
    await keys(page, "Enter");
  }, [["danger button", ".btn-danger", "ring"], ["danger button text", ".btn-danger", "text"], ["question", ".confirm-text", "text"]]],
  ["login dialog", async (page) => { await page.evaluate(() => window.QM_LOGIN.openForShell()); await page.click("[data-act='gear']"); },
    [["phone field", "[data-f='phone']", "ring", "[data-f='phone']"], ["phone placeholder", "[data-f='phone']", "placeholder"],
      ["header button", "[data-act='close']", "ring"], ["link", "[data-act='wechat']", "ring"], ["legal text", ".qm-login-legal", "text"],
      ["legal link (accent text)", "[data-act='terms']", "text"], ["address hint", ".qm-login-hint", "text"], ["save address", ".qm-login-env-save", "text"]]],
  ["service settings", async (page) => {
    await page.evaluate(() => window.QM_AVATAR.showServiceSettings());
    await page.fill(".avatar-service-input", "no-scheme");
    await page.press(".avatar-service-input", "Enter");
    await page.dispatchEvent(".avatar-service-input", "change");
  }, [["address field", ".avatar-service-input", "ring", ".avatar-service-input"], ["done button", ".btn-primary", "ring"],
    ["hint", ".avatar-service-hint", "text"], ["field error", ".field-error", "text"]]],
];

function measure(page, rows) {
  return page.evaluate((list) => list.map(([what, sel, kind, frame]) => {
    const el = document.querySelector(sel);
    if (!el) return { what, missing: sel };
    if (kind === "ring") {
      el.focus();
      return { what, ...window.__a11y.ring(el, frame ? document.querySelector(frame) : null) };
    }
    return { what, ...window.__a11y.text(el, kind === "placeholder" ? "::placeholder" : null) };
  }), rows);
}

test("focus indicators reach 3:1 and text 4.5:1 (3:1 when large) in both appearances", async (t) => {
  const page = await open(t);
  const table = [];
  for (const theme of ["light", "dark"]) {
    await page.evaluate((m) => window.QM_THEME.setMode(m), theme);
    await reset(page, { doneOpen: true });
    await page.keyboard.press("Shift"); // focus from here on counts as keyboard focus
    for (const r of await measure(page, MAIN)) table.push({ theme, ...r });
    for (const [name, openIt, rows] of DIALOGS) {
      await reset(page);
      await openIt(page);
      await page.keyboard.press("Shift");
      for (const r of await measure(page, rows)) table.push({ theme, ...r, what: `${name}: ${r.what}` });
    }
  }
  const failing = table.filter((r) => r.missing || r.ratio < r.need || r.visible === false)
    .map((r) => `${r.theme} ${r.what}: ${r.missing ? "not found " + r.missing : r.ratio + " < " + r.need + (r.visible === false ? " (not shown)" : "")}`);
  assert.deepEqual(failing, []);
  t.diagnostic(table.map((r) => `${r.theme} ${r.what} ${r.ratio}`).join("; "));
});

// ---- axe ----

const VIEWS = [
  ["main page", async () => {}],
  ["task editor", async (page) => { await page.focus(card("a", "edit")); await keys(page, "Enter"); }],
  ["date picker", async (page) => { await page.focus(card("a", "edit")); await keys(page, "Enter"); await page.focus("[data-pop='date']"); await keys(page, "Enter"); }],
  ["sort menu", async (page) => { await page.focus("[data-act='sort']"); await keys(page, "Enter"); }],
  ["avatar menu", async (page) => { await page.focus("#user-avatar"); await keys(page, "Enter"); }],
  ["login dialog", (page) => page.evaluate(() => window.QM_LOGIN.openForShell())],
  ["service settings", (page) => page.evaluate(() => window.QM_AVATAR.showServiceSettings())],
  ["confirmation", (page) => page.evaluate(() => { window.QM_UI.confirm({ title: "删除任务", body: "「写周报」会先进回收站，30 天内可以恢复。", okLabel: "删除", danger: true }); })],
];

test("axe finds no contrast, dialog-name, nested-interactive, label or button-name faults", async (t) => {
  const page = await open(t);
  const found = [];
  for (const theme of ["light", "dark"]) {
    await page.evaluate((m) => window.QM_THEME.setMode(m), theme);
    for (const [name, openIt] of VIEWS) {
      await reset(page, { doneOpen: true });
      await openIt(page);
      await page.waitForTimeout(200); // fade-ins done, so colours are final
      for (const v of await axe(page)) found.push(`${theme} ${name}: ${v.rule} ${v.targets.join(", ")}`);
    }
    // every module the frame can show, as it first appears
    const ids = await page.evaluate(() => Object.keys(window.QM_MODULES));
    for (const id of ids) {
      await reset(page);
      await page.evaluate((m) => window.QM_SHELL.go(m), id);
      await page.waitForTimeout(200);
      for (const v of await axe(page)) found.push(`${theme} module ${id}: ${v.rule} ${v.targets.join(", ")}`);
    }
  }
  assert.deepEqual(found, []);
  // dialogs are named by their visible titles
  await reset(page);
  await page.focus(card("a", "edit"));
  await keys(page, "Enter");
  assert.equal(await page.$eval(".todo-editor", (d) => [d.getAttribute("role"), d.getAttribute("aria-modal"),
    document.getElementById(d.getAttribute("aria-labelledby")).textContent].join(" ")), "dialog true 编辑任务");
});

// ---- fit ----

const POPUPS = [
  ["task editor", ".todo-editor", async (page) => { await page.focus(card("a", "edit")); await keys(page, "Enter"); }],
  ...["date", "time", "q"].map((pop) => [`${pop} picker`, ".dropdown-panel", async (page) => {
    await page.focus(card("a", "edit"));
    await keys(page, "Enter");
    await page.focus(`[data-pop='${pop}']`);
    await keys(page, "Enter");
  }]),
  ["sort menu", ".dropdown-menu", async (page) => { await page.focus("[data-act='sort']"); await keys(page, "Enter"); }],
  ["tag menu", ".dropdown-menu", async (page) => { await page.focus("[data-act='tags']"); await keys(page, "Enter"); }],
  ["last project's menu", ".dropdown-menu", async (page) => {
    const last = page.locator(".todo-side-more[data-more^='tag:']").last();
    await last.focus();
    await keys(page, "Enter");
  }],
  ["project dialog", ".pj-dialog", async (page) => { await page.focus(".todo-side-new"); await keys(page, "Enter"); }],
  ["delete confirmation", ".modal-confirm", async (page) => {
    await page.focus(card("a", "edit"));
    await keys(page, "Enter");
    await page.focus(".te-delete");
    await keys(page, "Enter");
  }],
  ["avatar menu", "#avatarPopover", async (page) => { await page.focus("#user-avatar"); await keys(page, "Enter"); }],
  ["login dialog with its address panel", ".qm-login-card", async (page) => {
    await page.evaluate(() => window.QM_LOGIN.openForShell());
    await page.click("[data-act='gear']");
  }],
  ["service settings", ".avatar-service", (page) => page.evaluate(() => window.QM_AVATAR.showServiceSettings())],
  ["main page", "body", async () => {}],
];

for (const language of ["zh-CN", "en-US"]) {
  test(`at 960 × 640 with 18 px text (${language}, long names), every control of every popup is in the window and clickable`, async (t) => {
    const page = await open(t, { width: 960, height: 640, fontSize: 18, language, long: true });
    const bad = [];
    for (const [name, root, openIt] of POPUPS) {
      await reset(page);
      await openIt(page);
      await page.waitForSelector(root);
      await page.waitForTimeout(200);
      const { count, problems } = await page.evaluate((sel) => window.__a11y.fit(document.querySelector(sel)), root);
      if (!count) bad.push(`${name}: no controls found`);
      for (const p of problems) bad.push(`${name}: ${p}`);
      if (language === "zh-CN" && ["task editor", "date picker", "avatar menu", "login dialog with its address panel"].includes(name)) {
        await page.screenshot({ path: path.join(SHOTS, `fit-${name.split(" ")[0]}.png`) });
      }
    }
    assert.deepEqual(bad, []);
    // cut-off names keep their whole text as a tooltip
    await reset(page);
    assert.deepEqual(await page.evaluate(() => window.__a11y.cutWithoutTooltip(document.body)), []);
  });
}
