"use strict";
// The calendar's export inside the real qimu: the host's save dialog asks where the CSV goes, and
// the file written there is byte for byte the visible screen's rows; a cancelled dialog writes
// nothing and says nothing.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { startQimuDesktop, runIn, waitFor } = require("../support/qimu");

const DIALOG_TITLE = "导出这一屏（CSV）";
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test("export of the visible screen through the save dialog writes the file", async (t) => {
  const { desktop, driver, stop } = await startQimuDesktop();
  t.after(stop);
  const session = await driver.newSession();
  t.after(() => session.delete());
  const run = (body, args) => runIn(session, body, args);

  // No server in this test: sync off, then three tasks today (one a formula-looking title).
  await session.execute("window.__before = 1; localStorage.setItem('qimu_cloud_off', '1'); setTimeout(() => location.reload(), 0);");
  await waitFor(() => session.execute("return !window.__before && !!(window.QM_SHELL && QM_SHELL.getCurrent())"),
    "the page after the reload");
  const today = await run(`
    const day = QM_UI.todayStr();
    QM_ACTIONS.addTodo({ title: "说 \\"你好\\"", date: day, time: "09:05", tag: "工作" });
    QM_ACTIONS.addTodo({ title: "=1+1", date: day });
    QM_SHELL.go("calendar");
    document.querySelector(".cal-head [data-view='day']").click();
    return day;`);

  const exportAndAnswer = async (answer) => {
    await session.execute("document.querySelector(\".cal-head [data-act='export']\").click();");
    const dialog = await waitFor(() => desktop.findWindow(DIALOG_TITLE), "the save dialog");
    await desktop.x("xdotool", ["windowfocus", "--sync", dialog]);
    await answer();
    await waitFor(async () => !(await desktop.findWindow(DIALOG_TITLE)), "the save dialog to close");
  };

  const target = path.join(desktop.home, "日历导出.csv");
  // The name field has the focus and suggests completions while one types: type the whole path
  // at an even pace, then accept.
  await exportAndAnswer(async () => {
    await sleep(500);
    await desktop.key("ctrl+a");
    await desktop.x("xdotool", ["type", "--delay", "40", target]);
    await sleep(300);
    await desktop.key("Return");
  });
  await waitFor(() => fs.existsSync(target) && fs.statSync(target).size > 0, "the exported file");
  assert.equal(fs.readFileSync(target, "utf8"), "\uFEFF" + [
    '"日期","时刻","标题","标签","状态"',
    `"${today}","09:05","说 ""你好""","工作","未完成"`,
    `"${today}","","'=1+1","","未完成"`,
  ].join("\r\n"));
  await waitFor(() => session.execute("return document.getElementById('toast').textContent === '已导出 2 条'"), "the toast");

  // Cancelling writes nothing and shows nothing new.
  await session.execute("document.getElementById('toast').textContent = '';");
  const before = fs.readdirSync(desktop.home).sort();
  await exportAndAnswer(() => desktop.key("Escape"));
  assert.deepEqual(fs.readdirSync(desktop.home).sort(), before);
  assert.equal(await session.execute("return document.getElementById('toast').textContent"), "");
});
