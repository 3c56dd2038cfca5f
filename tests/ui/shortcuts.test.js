"use strict";
// The UI side of the shortcuts in the whole page: the rows and their marks from the host's status,
// reset, the hotkey actions arriving as qm:hotkey, Ctrl+Tab and the Alt-Alt-U shake, with and
// without the desktop bridge.
const test = require("node:test");
const assert = require("node:assert/strict");
const { ALL_OK, deskHost, ucPage, openTab, settle, toastText, click } = require("./usercenter-fixtures");

const FLOAT_UNAVAILABLE = "悬浮球需要桌面端的窗口能力，当前环境不支持，已留在窗口模式";

function press(page, keyName, init = {}) {
  const ev = new page.window.KeyboardEvent("keydown", { key: keyName, bubbles: true, cancelable: true, ...init });
  page.document.body.dispatchEvent(ev);
  return ev;
}

const badges = (page) => [...page.document.querySelectorAll(".shortcut-badge")].map((b) =>
  [b.getAttribute("data-hotkey"), b.textContent, b.classList.contains("warn"), b.getAttribute("title")]);

test("the shortcuts page: six rows in order; a hotkey taken by another program is marked, the in-window rows never", async () => {
  const host = deskHost();
  host.commands.shortcut_status = () => [
    ...ALL_OK.slice(0, 3),
    { key: "Ctrl+M", ok: false, reason: "" },
    { key: "", ok: false, reason: "x" }, // nonsense rows mark nothing
    { key: "Ctrl + Tab", ok: false, reason: "x" },
  ];
  const page = await ucPage({ host });
  assert.deepEqual(JSON.parse(JSON.stringify(page.window.QM_SHORTCUTS.list().map((r) => [r.id, r.name, r.key, r.badge]))), [
    ["quick-task", "悬浮添加任务", "Alt+N", "Alt + N"],
    ["quick-note", "悬浮笔记", "Alt+B", "Alt + B"],
    ["open-window", "打开窗口", "Alt+H", "Alt + H"],
    ["toggle-mode", "切换工作模式", "Ctrl+M", "Ctrl + M"],
    ["switch-view", "切换清单/日历", "", "Ctrl + Tab"],
    ["shake", "抖一抖", "", "Alt Alt U"],
  ]);
  await openTab(page, "shortcuts");
  assert.deepEqual(badges(page), [
    ["Alt+N", "Alt + N", false, null],
    ["Alt+B", "Alt + B", false, null],
    ["Alt+H", "Alt + H", false, null],
    ["Ctrl+M", "Ctrl + M", true, "这条没注册上：注册失败"],
    ["", "Ctrl + Tab", false, null],
    ["", "Alt Alt U", false, null],
  ]);

  // Reset: three of four registered, the reason shown; then all four, the mark goes.
  host.commands.reset_shortcuts = () => [...ALL_OK.slice(0, 3), { key: "Ctrl+M", ok: false, reason: "BadAccess" }];
  host.commands.shortcut_status = () => [...ALL_OK.slice(0, 3), { key: "Ctrl+M", ok: false, reason: "被占用" }];
  click(page, "[data-act='reset-keys']");
  await settle(page);
  assert.equal(toastText(page), "已恢复默认键位：3/4 条注册成功，其余的键位被别的程序占用了");
  assert.equal(badges(page)[3][3], "这条没注册上：被占用");
  host.commands.reset_shortcuts = () => ALL_OK;
  host.commands.shortcut_status = () => ALL_OK;
  click(page, "[data-act='reset-keys']");
  await settle(page);
  assert.equal(toastText(page), "已恢复默认键位，4 条全局热键全部注册成功");
  assert.deepEqual(badges(page).map((b) => b[2]), [false, false, false, false, false, false]);

  // A desktop that allows no hotkeys at all (Wayland without the portal): its reason, not "taken".
  const wayland = "当前桌面（Wayland）不允许应用注册全局快捷键";
  host.commands.reset_shortcuts = () => ALL_OK.map((r) => ({ ...r, ok: false, reason: wayland }));
  host.commands.shortcut_status = host.commands.reset_shortcuts;
  click(page, "[data-act='reset-keys']");
  await settle(page);
  assert.equal(toastText(page), "全局热键都没注册上：" + wayland);
  assert.deepEqual(badges(page).slice(0, 4).map((b) => b[3]), Array(4).fill("这条没注册上：" + wayland));
  assert.deepEqual(host.invoked.filter(([n]) => n === "reset_shortcuts").map(([, a]) => a), [{}, {}, {}]);
  page.close();
});

test("without the desktop bridge: reset says so, marks stay off, Ctrl+M cannot float", async () => {
  const page = await ucPage({ host: null });
  await openTab(page, "shortcuts");
  click(page, "[data-act='reset-keys']");
  await settle(page);
  assert.equal(toastText(page), "当前环境没有桌面端的全局热键能力，无法注册或重置全局快捷键");
  assert.equal(page.document.querySelectorAll(".shortcut-badge.warn").length, 0);

  await page.window.QM_SHORTCUTS.run("toggle-mode");
  assert.equal(toastText(page), FLOAT_UNAVAILABLE);
  assert.equal(page.window.QM_SETTINGS.getOne("workMode"), "window");
  page.close();
});

test("Alt+N from the host: the main window shows, the task list's quick add is focused", async () => {
  const page = await ucPage();
  const { host } = page;
  page.window.QM_SHELL.go("usercenter");
  host.log.length = 0;
  host.hotkey("quick-task");
  await settle(page);
  assert.deepEqual(host.log, ["show:main", "unminimize:main", "setFocus:main"]);
  assert.equal(page.window.QM_SHELL.getCurrent(), "todo");
  assert.equal(page.document.activeElement.id, "q-add");
  assert.equal(toastText(page), "输入一句就行，时间词会自动认出来（如「明天下午3点开会」）");
  page.close();
});

test("Alt+B: the notes open with a new note, its title focused; a clear toast while the notes are not there", async () => {
  const page = await ucPage();
  const { host } = page;
  const w = page.window;
  const memos = () => w.QM_STORE.field("memos");
  host.hotkey("quick-note");
  await settle(page);
  assert.equal(w.QM_SHELL.getCurrent(), "memo");
  assert.equal(memos().length, 1);
  assert.equal(toastText(page), "已新建一条笔记");
  const focused = page.document.activeElement;
  assert.ok(page.document.querySelector("#main-content").contains(focused) && focused.value === memos()[0].title, "the new note's title has the focus");
  host.hotkey("nothing-like-this");
  await settle(page);
  assert.equal(memos().length, 1);

  w.QM_SHELL.go("todo");
  delete w.QM_MODULES.memo;
  host.hotkey("quick-note");
  await settle(page);
  assert.equal(toastText(page), "笔记未加载");
  assert.equal(w.QM_SHELL.getCurrent(), "todo");
  page.close();
});

test("Ctrl+M flips the work mode through the ball; a ball that cannot be made leaves window mode", async () => {
  const page = await ucPage();
  const { host } = page;
  const w = page.window;
  await openTab(page, "general"); // its work-mode pills follow the hotkey
  const pressedMode = () => page.document.querySelector("[data-act='workMode'][aria-pressed='true']").dataset.value;

  host.hotkey("toggle-mode");
  await settle(page, 10);
  assert.equal(w.QM_SETTINGS.getOne("workMode"), "float");
  assert.equal(toastText(page), "已切到悬浮模式（主窗口已最小化，悬浮球在桌面右下角）");
  assert.ok(host.log.includes("create:ball") && host.log.includes("minimize:main"), host.log.join());
  assert.equal(pressedMode(), "float");

  host.hotkey("toggle-mode");
  await settle(page, 10);
  assert.equal(w.QM_SETTINGS.getOne("workMode"), "window");
  assert.equal(toastText(page), "已切回窗口模式");
  assert.equal(pressedMode(), "window");

  host.fail.add("show"); // the ball window exists but cannot be shown: floating still works
  host.fail.add("get");
  host.fail.add("create");
  host.hotkey("toggle-mode");
  await settle(page, 10);
  assert.equal(w.QM_SETTINGS.getOne("workMode"), "window");
  assert.equal(toastText(page), "悬浮球打不开：创建窗口失败，已留在窗口模式", "the host's reason is said");
  page.close();
});

test("Ctrl+Tab switches between the task list and the calendar from any module", async () => {
  const page = await ucPage();
  const w = page.window;
  w.QM_MODULES.calendar = w.QM_MODULES.calendar || { id: "calendar", mount(body) { body.textContent = "日历"; } };
  const cases = [["todo", "calendar"], ["calendar", "todo"], ["usercenter", "calendar"]];
  for (const [from, to] of cases) {
    w.QM_SHELL.go(from);
    const ev = press(page, "Tab", { ctrlKey: true });
    assert.equal(ev.defaultPrevented, true);
    assert.equal(w.QM_SHELL.getCurrent(), to, `from ${from}`);
  }
  const plainTab = press(page, "Tab");
  assert.equal(plainTab.defaultPrevented, false, "Tab alone moves the focus as usual");
  page.close();
});

test("Alt, Alt, U shakes the window once; the gesture needs a lone Alt within 900 ms", async () => {
  const page = await ucPage();
  const { host } = page;
  const shakes = () => host.log.filter((l) => l.startsWith("setPosition")).length;

  // U with Alt held but no lone Alt press before it types normally.
  assert.equal(press(page, "u", { altKey: true }).defaultPrevented, false);
  // Alt together with Ctrl or Shift does not arm the gesture.
  press(page, "Alt", { altKey: true, ctrlKey: true });
  press(page, "Alt", { altKey: true, shiftKey: true });
  assert.equal(press(page, "u", { altKey: true }).defaultPrevented, false);
  // Too late: 900 ms after the Alt press.
  press(page, "Alt", { altKey: true });
  page.clock.tick(900);
  assert.equal(press(page, "u", { altKey: true }).defaultPrevented, false);
  assert.equal(shakes(), 0);

  press(page, "Alt", { altKey: true });
  press(page, "Alt", { altKey: true });
  page.clock.tick(500);
  assert.equal(press(page, "U", { altKey: true }).defaultPrevented, true);
  await settle(page, 20);
  assert.deepEqual(host.log.filter((l) => l.startsWith("setPosition")), [
    "setPosition:110,82", "setPosition:91,78", "setPosition:108,82", "setPosition:93,78", "setPosition:106,82",
    "setPosition:95,78", "setPosition:104,82", "setPosition:97,78", "setPosition:102,82", "setPosition:99,78",
    "setPosition:100,80",
  ]);
  assert.equal(toastText(page), "抖一抖");
  // A third U right after does nothing: the remembered press was cleared.
  assert.equal(press(page, "u", { altKey: true }).defaultPrevented, false);
  assert.equal(shakes(), 11);
  page.close();
});

test("the shake falls back to moving the page when the window cannot move", async () => {
  for (const host of [null, (() => { const h = deskHost(); h.fail.add("setPosition"); return h; })()]) {
    const page = await ucPage({ host });
    const app = page.document.querySelector(".app");
    press(page, "Alt", { altKey: true });
    press(page, "u", { altKey: true });
    await settle(page, 20);
    assert.equal(app.classList.contains("shake"), true);
    assert.equal(toastText(page), "抖一抖");
    page.clock.tick(420);
    assert.equal(app.classList.contains("shake"), false);
    if (host) assert.equal(host.log.at(-1), "setPosition:100,80", "the window is put back where it was");
    page.close();
  }
});
