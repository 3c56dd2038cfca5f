"use strict";
// The local copy inside the real qimu (WebKitGTK under Xvfb): 12 000 tasks with Chinese text are
// more than WebKit's local storage takes, yet all of them are there after a restart without a
// server; a task committed right before a kill -9 of the application is there too, and so is one
// committed right before 退出 in the tray.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { startQimuDesktop, waitFor } = require("../support/qimu");

const TASKS = 12000;

// The qimu that WebKitWebDriver started for the current session (its only child).
function qimuPid(driverPid) {
  const children = fs.readdirSync(`/proc/${driverPid}/task`)
    .flatMap((task) => fs.readFileSync(`/proc/${driverPid}/task/${task}/children`, "utf8").trim().split(/\s+/))
    .filter(Boolean).map(Number);
  return children.find((pid) => fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "qimu");
}

const gone = (pid) => !fs.existsSync(`/proc/${pid}`) || /^State:\s+Z/m.test(fs.readFileSync(`/proc/${pid}/status`, "utf8"));

/** Clicks 退出 in the tray menu, as the user does. */
async function quitFromTray(desktop) {
  const names = await desktop.gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames");
  const item = /org\.kde\.StatusNotifierItem-\d+-1/.exec(names)[0];
  await desktop.gdbus(item, "/MenuBar", "com.canonical.dbusmenu.Event", "2", "clicked", "<0>", "0");
}

/** A new window of the app, once the frame shows its first view from the loaded local copy. */
async function open(driver) {
  const session = await driver.newSession();
  await waitFor(() => session.execute("return !!(window.QM_SHELL && QM_SHELL.getCurrent() === 'todo')"), "the frame");
  return session;
}

/** Waits until no save is on its way to the host and the last one was written there. */
async function saved(session) {
  await waitFor(async () => {
    const s = await session.execute("return QM_MIRROR.state()");
    return s && s.host === true && !s.hostBusy;
  }, "the host's copy written");
}

const SUMMARY = "const t = QM_STORE.field('todos'); return { n: t.length, first: t[0] && t[0].title, last: t.length ? t[t.length - 1].title : null };";

test("past WebKit's local storage limit nothing is lost across a restart, a kill -9 and 退出", async (t) => {
  const { desktop, driver, stop } = await startQimuDesktop();
  t.after(stop);
  const driverPid = desktop.children[desktop.children.length - 1].pid;

  const first = await open(driver);
  // No server: what comes back after the restart can only come from this machine.
  await first.execute(`localStorage.setItem("qimu_cloud_off", "1"); setTimeout(() => location.reload(), 0);`);
  await waitFor(() => first.execute("return !!(window.QM_SHELL && QM_SHELL.getCurrent() === 'todo')"), "reloaded");
  const filled = await first.executeAsync(`
    const places = ["浦东新区世纪大道", "海淀区中关村大街", "天河区珠江新城", "西湖区文三路"];
    const verbs = ["给客户发季度报告并确认回款时间", "整理周会纪要发到群里", "预约体检并提醒家人", "复盘上个月的读书笔记"];
    const todos = [];
    for (let i = 0; i < ${TASKS}; i++) {
      todos.push({ id: "m" + i.toString(36) + "x", title: verbs[i % 4] + " 第" + i + "条", done: i % 3 === 0,
        date: "2026-05-" + String(i % 28 + 1).padStart(2, "0"), time: "", tag: "工作",
        note: "地址：" + places[i % 4] + (i % 97) + " 号，联系人张经理 138****" + String(i).padStart(4, "0") +
          "。出发前先确认对方是否在公司，带上合同复印件、发票和上次会议的纪要；如果对方临时有事，改约到下周同一时间，并在群里同步一下进展，顺便把报价单的修改意见汇总给财务。",
        created: 1772589600000 + i });
    }
    // In four steps, as a user's days of work would arrive.
    for (let k = 1; k <= 4; k++) QM_STORE.commit({ todos: todos.slice(0, (${TASKS} / 4) * k) });
    return { chars: JSON.stringify(QM_STORE.read()).length, state: QM_MIRROR.state() };`);
  assert.ok(filled.value, JSON.stringify(filled));
  console.log("[mirror-qimu] document:", filled.value.chars, "UTF-16 units");
  assert.ok(filled.value.chars * 2 > 5 * 1024 * 1024, "past 5 MiB of local storage (UTF-16)");
  await saved(first);
  const state = await first.execute("return QM_MIRROR.state()");
  assert.equal(state.local, false, "WebKit refused the local copy");
  assert.equal(state.unsaved, false, "no warning: the host's copy holds it");
  const before = await first.execute(SUMMARY);
  await first.delete(); // quit

  const second = await open(driver);
  assert.deepEqual(await second.execute(SUMMARY), before);
  assert.equal(before.n, TASKS);
  assert.equal(await second.execute("return QM_STORE.loadProblem()"), "");

  // A commit, and the whole application killed as soon as its copy is on disk.
  await second.execute("QM_ACTIONS.addTodo({ id: 'killed', title: '被强杀前刚记下的任务' })");
  await saved(second);
  process.kill(qimuPid(driverPid), "SIGKILL");
  await second.delete();

  const third = await open(driver);
  const TOP = "return { n: QM_STORE.field('todos').length, top: QM_STORE.field('todos')[0].title, warn: document.getElementById('storage-warning').hidden }";
  assert.deepEqual(await third.execute(TOP), { n: TASKS + 1, top: "被强杀前刚记下的任务", warn: true });
  assert.ok(fs.statSync(path.join(desktop.env.XDG_DATA_HOME, "qimu", "mirror.bin")).size > 5e6);

  // A commit, and 退出 at once: its copy is still being made when the host is asked to quit.
  const pid = qimuPid(driverPid);
  await third.execute("QM_ACTIONS.addTodo({ id: 'quit', title: '退出前刚记下的任务' })");
  const quitAt = Date.now();
  await quitFromTray(desktop);
  await waitFor(() => gone(pid), "qimu to quit");
  console.log("[mirror-qimu] 退出 to the end of the process:", Date.now() - quitAt, "ms");
  await third.delete();

  const fourth = await open(driver);
  t.after(() => fourth.delete());
  assert.deepEqual(await fourth.execute(TOP), { n: TASKS + 2, top: "退出前刚记下的任务", warn: true });
});
