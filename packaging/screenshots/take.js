"use strict";
// Takes the screenshots that the AppStream data lists: the real qimu of the build under Xvfb,
// with a few sample tasks, in light and dark mode. Publish the PNG files beside this script
// under the homepage's /screenshots/ (the addresses in app.qimu.todo.metainfo.xml.in).
// Run after a build:  dbus-run-session -- node packaging/screenshots/take.js

const path = require("node:path");
const { startServer } = require("../../tests/support/server");
const { startQimuDesktop, runIn, waitFor } = require("../../tests/support/qimu");

const SAMPLE_TASKS = [
  { title: "预约牙医复查", days: 3, q: 4 },
  { title: "读完《置身事内》第三章", days: 1, q: 3 },
  { title: "提交季度报销单", days: 1, time: "17:00", q: 1 },
  { title: "给妈妈打电话", days: 0, time: "19:30", q: 2 },
  { title: "整理本周会议纪要", days: 0, time: "10:00", q: 1 },
  { title: "晨跑 5 公里", days: 0, done: true },
];

async function main() {
  const { desktop, driver, stop } = await startQimuDesktop();
  const server = await startServer();
  try {
    const session = await driver.newSession();
    await session.execute("localStorage.setItem('qimu_api_base', arguments[0]); setTimeout(() => location.reload(), 0);",
      [server.apiBase]);
    await waitFor(() => session.execute("return !!(window.QM_STORE && QM_STORE.isHydrated() && QM_SHELL.getCurrent() === 'todo')"),
      "the frame");
    await runIn(session, `
      for (const t of args[0]) {
        const day = new Date();
        day.setDate(day.getDate() + t.days);
        const todo = QM_ACTIONS.addTodo({ title: t.title, date: QM_UI.fmtDate(day), time: t.time || "", q: t.q });
        if (t.done) QM_ACTIONS.toggleTodo(todo.id);
      }
      await new Promise((r) => setTimeout(r, 800));`, [SAMPLE_TASKS]);
    const windowId = await desktop.findWindow("栖木待办");
    for (const mode of ["light", "dark"]) {
      await runIn(session, "QM_THEME.setMode(args[0]); await new Promise((r) => setTimeout(r, 500));", [mode]);
      const file = path.join(__dirname, `tasks-${mode}.png`);
      await desktop.x("import", ["-window", windowId, file]);
      console.log(file);
    }
    await session.delete();
  } finally {
    await server.stop();
    await stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
