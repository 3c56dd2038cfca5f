"use strict";
// Data export inside the real qimu (WebKitGTK under Xvfb, driven by WebKitWebDriver): the file
// goes through the desktop's own save dialog and the host's write command. Saving writes exactly
// the CSV text; cancelling writes nothing and shows nothing.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { startQimuDesktop, runIn, waitFor } = require("../support/qimu");

test("export through the real save dialog writes the file; cancelling writes nothing", async (t) => {
  const { desktop, driver, stop } = await startQimuDesktop();
  t.after(stop);
  const session = await driver.newSession();
  t.after(() => session.delete());

  // Sync off (no server needed), then a few records, then the export page.
  await session.execute("localStorage.setItem('qimu_cloud_off', '1'); setTimeout(() => location.reload(), 0);", []);
  await waitFor(() => session.execute("return !!(window.QM_SHELL && window.QM_SHELL.getCurrent() === 'todo')"), "the frame to boot");
  await runIn(session, `
    const A = QM_ACTIONS;
    A.addTodo({ title: "=1+2", tag: "工作" });
    A.addTodo({ title: '他说"好",然后', note: "备注" });
    QM_SHELL.go("exportdata");`);
  const folder = path.join(desktop.home, "exports");
  fs.mkdirSync(folder);
  const target = path.join(folder, "mine.csv");
  const toast = () => session.execute("return document.getElementById('toast').textContent");

  const dialog = async () => {
    await session.execute("QM_UI.toast(''); document.querySelector('[data-act=export]').click();", []);
    const id = await waitFor(() => desktop.findWindow("导出数据"), "the save dialog");
    await desktop.x("xdotool", ["windowfocus", "--sync", id]);
    return id;
  };

  // Cancelling: the dialog closes, nothing is written, no toast.
  await dialog();
  await desktop.key("Escape");
  await waitFor(async () => !(await desktop.findWindow("导出数据")), "the dialog to close");
  await new Promise((r) => setTimeout(r, 500));
  assert.deepEqual(fs.readdirSync(folder), []);
  assert.equal(await toast(), "");

  // Saving: the suggested name, replaced by a full path typed into the name field.
  const id = await dialog();
  assert.match(await desktop.x("xdotool", ["getwindowname", id]), /导出数据/);
  await desktop.key("ctrl+a");
  await desktop.x("xdotool", ["type", "--delay", "20", target]);
  await desktop.key("Return");
  await waitFor(() => fs.existsSync(target) && fs.statSync(target).size > 0, "the file to be written");
  assert.equal(fs.readFileSync(target, "utf8"), "\uFEFF" + [
    '"类型","标题","日期","时刻","状态","标签","备注"',
    '"任务","他说""好"",然后","","","未完成","","备注"',
    '"任务","\'=1+2","","","未完成","工作",""',
  ].join("\r\n"));
  await waitFor(async () => (await toast()) === "已导出 2 条", "the toast");
});
