"use strict";
// Global hotkeys as X11 grabs: events reach the page, and a combination held by another X client
// fails alone until that client is gone.

const test = require("node:test");
const assert = require("node:assert/strict");
const { Desktop, waitFor } = require("./lib/desktop");
const { WebDriver } = require("./lib/webdriver");

test("global hotkeys", async (t) => {
  const desktop = await Desktop.start({ keyring: false });
  t.after(() => desktop.stop());
  // Another X client holds Ctrl+M before qimu starts.
  const other = desktop.xtool(["grab", "m", "ctrl"]);
  await waitFor(() => other.output.includes("grabbed"), "the other client's grab");
  const driver = await WebDriver.start(desktop);
  const session = await driver.newSession();
  t.after(() => session.delete());

  await t.test("Ctrl+M held by another client fails alone; resets recover once it is gone", async () => {
    const all = (ok) => ["Alt+H", "Alt+N", "Alt+B", "Ctrl+M"].map((key) => ({ key, ok, reason: "" }));
    const reset = (await session.invoke("reset_shortcuts", {})).value;
    assert.deepEqual(reset.slice(0, 3), all(true).slice(0, 3));
    assert.equal(reset[3].key, "Ctrl+M");
    assert.equal(reset[3].ok, false);
    assert.ok(reset[3].reason.length > 0, "a reason is given");
    const status = (await session.invoke("shortcut_status", {})).value;
    assert.deepEqual(status, [...all(true).slice(0, 3), { key: "Ctrl+M", ok: false, reason: "" }]);

    other.stdin.end();
    await waitFor(() => other.exitCode !== null, "the other client to exit");
    assert.deepEqual((await session.invoke("reset_shortcuts", {})).value, all(true));
    assert.deepEqual((await session.invoke("reset_shortcuts", {})).value, all(true));
  });

  await t.test("Alt+N, Alt+B and Ctrl+M reach the page as qm:hotkey, also while hidden", async () => {
    await session.executeAsync(`
      window.__hotkeys = [];
      await QM_HOST.event.listen("qm:hotkey", (e) => window.__hotkeys.push(e.payload));
      await QM_HOST.window.current().hide();`);
    for (const combo of ["alt+n", "alt+b", "ctrl+m"]) await desktop.key(combo);
    await waitFor(async () => (await session.execute("return window.__hotkeys.length")) === 3, "three hotkey events");
    assert.deepEqual(await session.execute("return window.__hotkeys"), ["quick-task", "quick-note", "toggle-mode"]);
  });

  await t.test("Alt+H toggles the main window in the host", async () => {
    const visible = () => session.executeAsync("return await QM_HOST.window.current().isVisible();");
    // The page acted on the hotkeys above (quick add showed the window, Ctrl+M minimised it for
    // the ball): start from a hidden window.
    await session.executeAsync("await QM_HOST.window.current().hide();");
    await waitFor(async () => (await visible()).value === false, "the window to hide");
    await desktop.key("alt+h");
    await waitFor(async () => (await visible()).value === true, "Alt+H to show");
    await desktop.key("alt+h");
    await waitFor(async () => (await visible()).value === false, "Alt+H to hide");
    assert.equal(await session.execute("return window.__hotkeys.length"), 3, "open-window stays in the host");
  });

});
