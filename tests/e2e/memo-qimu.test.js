"use strict";
// Notes inside the real qimu (WebKitGTK under Xvfb, driven by WebKitWebDriver): the Markdown
// export goes through the desktop's save dialog and the host's write command, not a download.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { startQimuDesktop, runIn, waitFor } = require("../support/qimu");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-memo-shots-"));
const have = (cmd) => spawnSync("sh", ["-c", `command -v ${cmd}`]).status === 0;

test("Markdown export of a note through the save dialog", async (t) => {
  const { desktop, driver, stop } = await startQimuDesktop();
  t.after(stop);
  const session = await driver.newSession();
  t.after(() => session.delete());
  const run = (body, args) => runIn(session, body, args);

  const memos = [{ id: "m1", title: "读书笔记", body: "第一章 <b>不是标签</b>\n\n第二章", created: new Date(2026, 2, 1, 8, 5).getTime() }];
  await session.execute(`localStorage.setItem("qimu_cloud_off", "1");
    localStorage.setItem("qimu_payload_v1", arguments[0]);
    localStorage.setItem("qimu_note_meta", JSON.stringify({ m1: { cat: "c_my" } }));
    setTimeout(() => location.reload(), 0);`, [JSON.stringify({ memos })]);
  await waitFor(() => session.execute("return !!(window.QM_SHELL && QM_SHELL.getCurrent() === 'todo' && QM_STORE.field('memos').length === 1)"),
    "the page with the note");

  // Open the note's details panel and export; the dialog answers asynchronously.
  await run(`
    QM_SHELL.go("memo");
    window.__toasts = [];
    new MutationObserver(() => window.__toasts.push(document.getElementById("toast").textContent))
      .observe(document.getElementById("toast"), { childList: true, characterData: true, subtree: true });
    document.querySelector("[data-act='details']").click();
    document.querySelector(".memo-details [data-act='export']").click();`);
  const dialog = await waitFor(() => desktop.findWindow("导出为 Markdown"), "the save dialog");

  const folder = path.join(desktop.home, "notes");
  fs.mkdirSync(folder);
  const target = path.join(folder, "reading.md");
  await desktop.x("xdotool", ["windowfocus", "--sync", dialog]);
  await desktop.key("ctrl+a");
  await desktop.x("xdotool", ["type", "--delay", "20", target]);
  await desktop.key("Return");

  await waitFor(() => fs.existsSync(target) && fs.readFileSync(target, "utf8").length > 0, "the exported file");
  assert.equal(fs.readFileSync(target, "utf8"),
    "# 读书笔记\n\n- 创建：2026年03月01日 08:05\n- 修改：—\n- 目录：我的笔记\n\n第一章 <b>不是标签</b>\n\n第二章");
  await waitFor(() => session.execute("return window.__toasts.includes('已导出')"), "the toast");
  assert.equal(await session.execute("return document.querySelectorAll('a[download]').length"), 0, "no download link");

  // WebKit's own editing commands: bold on a selection, a list lifted out of its paragraph, and
  // the synced body stays plain text.
  const edited = await run(`
    const body = document.querySelector(".memo-body");
    body.focus();
    const text = [...body.querySelectorAll("p")].find((p) => p.textContent === "第二章").firstChild;
    const r = document.createRange();
    r.setStart(text, 0);
    r.setEnd(text, 2);
    getSelection().removeAllRanges();
    getSelection().addRange(r);
    document.querySelector(".memo-tool[data-tool='bold']").click();
    const kept = getSelection().toString();
    document.querySelector(".memo-tool[data-tool='ul']").click();
    body.dispatchEvent(new FocusEvent("focusout", { bubbles: true }));
    return { kept, markup: body.innerHTML, body: QM_STORE.field("memos")[0].body, toasts: window.__toasts };`);
  assert.equal(edited.kept, "第二");
  assert.match(edited.markup, /<ul><li><b>第二<\/b>章(<br>)?<\/li><\/ul>/);
  assert.doesNotMatch(edited.markup, /<p>(<br>)?<ul>/);
  assert.equal(edited.body, "第一章 <b>不是标签</b>\n\n第二章");
  assert.equal(edited.toasts.includes("这个格式当前不可用"), false);

  // Screenshot through X (WebKitWebDriver's own screenshot does not answer under Xvfb).
  const windowId = await desktop.findWindow("栖木待办");
  if (have("import") && windowId) await desktop.x("import", ["-window", windowId, path.join(SHOTS, "memo-qimu.png")]);
});
