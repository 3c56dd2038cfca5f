"use strict";
// The durable copy of the local mirror in the real qimu: 12 MB written through the bridge survive
// a kill -9 right after the answer; a damaged file is reported, never read as data.

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { Desktop } = require("./lib/desktop");
const { WebDriver } = require("./lib/webdriver");

// The qimu that WebKitWebDriver started for the current session (its only child).
function qimuPid(driverPid) {
  const children = () => fs.readdirSync(`/proc/${driverPid}/task`)
    .flatMap((task) => fs.readFileSync(`/proc/${driverPid}/task/${task}/children`, "utf8").trim().split(/\s+/))
    .filter(Boolean).map(Number);
  return children().find((pid) => fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "qimu");
}

// About 12 MB of tasks with Chinese text, the same on every call, and its SHA-256.
const MAKE_PAYLOAD = `
  const todos = [];
  let size = 0;
  for (let i = 0; size < 12e6; i++) {
    const todo = { id: (1700000000000 + i).toString(36) + "abcd", title: "给客户发季度报告并确认回款时间 #" + i,
      note: "地址：上海市浦东新区世纪大道 100 号 12 楼，联系人张经理", date: "2026-05-0" + (i % 9 + 1), done: i % 3 === 0 };
    todos.push(todo);
    size += new TextEncoder().encode(JSON.stringify(todo)).length + 1;
  }
  const contents = JSON.stringify({ todos });
  const digest = async (text) => Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text))))
    .map((b) => b.toString(16).padStart(2, "0")).join("");`;

test("the durable mirror copy", async (t) => {
  const desktop = await Desktop.start({ keyring: false });
  t.after(() => desktop.stop());
  const driver = await WebDriver.start(desktop);
  const driverPid = desktop.children[desktop.children.length - 1].pid;
  const file = path.join(desktop.env.XDG_DATA_HOME, "qimu", "mirror.bin");

  await t.test("12 MB written through the bridge survive a kill -9 right after the answer", async () => {
    const first = await driver.newSession();
    assert.deepEqual(await first.invoke("mirror_read", {}), { value: null }, "no copy yet");
    const written = await first.executeAsync(`${MAKE_PAYLOAD}
      const answer = await QM_HOST.invoke("mirror_write", { contents });
      return { answer, bytes: new TextEncoder().encode(contents).length, digest: await digest(contents) };`);
    process.kill(qimuPid(driverPid), "SIGKILL");
    assert.ok(written.value, JSON.stringify(written));
    assert.ok(written.value.bytes >= 12e6);
    assert.equal(typeof written.value.answer.savedAt, "number");
    await first.delete();

    const second = await driver.newSession();
    t.after(() => second.delete());
    const read = await second.executeAsync(`${MAKE_PAYLOAD}
      const copy = await QM_HOST.invoke("mirror_read", {});
      return { savedAt: copy.savedAt, digest: await digest(copy.contents) };`);
    assert.deepEqual(read.value, { savedAt: written.value.answer.savedAt, digest: written.value.digest });
    assert.ok(fs.statSync(file).size > 12e6, "the copy lives in $XDG_DATA_HOME/qimu");

    // Torn on disk: reported, and the page gets no data.
    fs.truncateSync(file, fs.statSync(file).size - 100);
    assert.deepEqual(await second.invoke("mirror_read", {}), { error: "本机副本已损坏：文件不完整" });
    assert.ok(fs.existsSync(file + ".bad"), "the damaged file is kept aside");
    assert.deepEqual(await second.invoke("mirror_read", {}), { value: null });
  });
});
