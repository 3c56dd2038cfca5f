"use strict";
// The host commands against real components: gnome-keyring, a stub xdg-open, the GTK save dialog.

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { Desktop, waitFor } = require("./lib/desktop");
const { WebDriver } = require("./lib/webdriver");

// An xdg-open that records its arguments, one NUL-separated record per call.
function installXdgOpenStub(desktop) {
  const bin = path.join(desktop.home, "bin");
  const log = path.join(desktop.home, "xdg-open.log");
  fs.mkdirSync(bin, { recursive: true });
  fs.writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\0' "$#" "$@" >> '${log}'\n`, { mode: 0o755 });
  desktop.env.PATH = `${bin}:${desktop.env.PATH}`;
  return () => (fs.existsSync(log) ? fs.readFileSync(log, "utf8").split("\0").filter(Boolean) : []);
}

test("host commands", async (t) => {
  const desktop = await Desktop.start();
  t.after(() => desktop.stop());
  const opened = installXdgOpenStub(desktop);
  const driver = await WebDriver.start(desktop);
  let session = await driver.newSession();
  t.after(() => session.delete());

  await t.test("secure storage in the Secret Service, kept across a restart", async () => {
    assert.deepEqual(await session.invoke("secure_get", { key: "cloud-token" }), { value: null });
    assert.deepEqual(await session.invoke("secure_set", { key: "cloud-token", value: "令牌 abc" }), { value: null });
    assert.deepEqual(await session.invoke("secure_set", { key: "other", value: "x" }), { value: null });
    assert.deepEqual(await session.invoke("secure_get", { key: "cloud-token" }), { value: "令牌 abc" });

    await session.delete();
    session = await driver.newSession();
    assert.deepEqual(await session.invoke("secure_get", { key: "cloud-token" }), { value: "令牌 abc" });

    assert.deepEqual(await session.invoke("secure_set", { key: "cloud-token", value: "" }), { value: null });
    assert.deepEqual(await session.invoke("secure_get", { key: "cloud-token" }), { value: null });
    assert.deepEqual(await session.invoke("secure_delete", { key: "cloud-token" }), { value: null });
    assert.deepEqual(await session.invoke("secure_get", { key: "other" }), { value: "x" }, "other keys untouched");
    assert.deepEqual(await session.invoke("secure_delete", { key: "other" }), { value: null });
    assert.deepEqual(await session.invoke("secure_get", { key: "other" }), { value: null });
  });

  await t.test("open_external passes allowed links to xdg-open as one argument", async () => {
    for (const url of ["HTTPS://example.com", "file:///etc/passwd", "javascript:alert(1)"]) {
      assert.deepEqual(await session.invoke("open_external", { url }), { error: "不支持的链接类型" }, url);
    }
    const tricky = "https://example.com/a b?q=1&x=$(touch /tmp/pwned)";
    for (const url of ["mailto:", tricky, "mailto:fk@qimu.app?attach=/etc/passwd&subject=%E5%8F%8D%E9%A6%88&body=hi"]) {
      assert.deepEqual(await session.invoke("open_external", { url }), { value: null }, url);
    }
    await waitFor(() => opened().length === 6, "xdg-open to run three times");
    assert.deepEqual(opened(), ["1", "mailto:", "1", tricky, "1", "mailto:fk@qimu.app?subject=%E5%8F%8D%E9%A6%88&body=hi"],
      "a mail link reaches the mail client without attach=");
  });

  await t.test("write_export_file writes only where the save dialog pointed", async () => {
    const folder = path.join(desktop.home, "exports");
    fs.mkdirSync(folder);
    const target = path.join(folder, "qimu-export-2024-05-01.csv");
    const other = path.join(folder, "other.csv");

    const refused = await session.invoke("write_export_file", { path: other, contents: "x" });
    assert.match(refused.error, /^写入失败：.+/);
    assert.equal(fs.existsSync(other), false);

    // The save dialog opens with the suggested path and Enter accepts it.
    const picked = session.executeAsync(
      "return await QM_HOST.dialog.save({ title: '导出', defaultPath: args[0], filters: [{ name: 'CSV', extensions: ['csv'] }] });",
      [target]);
    const dialog = await waitFor(() => desktop.findWindow("导出"), "the save dialog");
    await desktop.x("xdotool", ["windowfocus", "--sync", dialog]);
    await desktop.key("Return");
    assert.deepEqual(await picked, { value: target });

    fs.writeFileSync(target, "old content that is longer than the new one\n");
    assert.deepEqual(await session.invoke("write_export_file", { path: target, contents: "标题,日期\n开会,2024-05-01\n" }), { value: null });
    assert.equal(fs.readFileSync(target, "utf8"), "标题,日期\n开会,2024-05-01\n");
    assert.deepEqual(await session.invoke("write_export_file", { path: target, contents: "" }), { value: null });
    assert.equal(fs.statSync(target).size, 0);
  });
});
