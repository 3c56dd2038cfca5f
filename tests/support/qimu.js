"use strict";
// The real qimu for browser-level tests: a private desktop (Xvfb, session bus, unlocked keyring)
// with qimu serving the pages of this checkout, driven through WebKitWebDriver.
const fs = require("node:fs");
const path = require("node:path");
const { Desktop, waitFor, QIMU_BIN } = require("../shell/lib/desktop");
const { WebDriver } = require("../shell/lib/webdriver");

const UI_DIR = path.join(__dirname, "..", "..", "ui");

/** → { desktop, driver, stop() }; fails clearly when qimu has not been built. */
async function startQimuDesktop() {
  if (!fs.existsSync(QIMU_BIN)) throw new Error(`${QIMU_BIN} is missing: build it first (cmake --build build)`);
  const desktop = await Desktop.start({ bus: true });
  desktop.env.QIMU_UI_DIR = UI_DIR;
  try {
    const driver = await WebDriver.start(desktop);
    return { desktop, driver, stop: () => desktop.stop() };
  } catch (e) {
    await desktop.stop();
    throw e;
  }
}

/** Runs an async function body in a session's page and unwraps its value (throws its error). */
async function runIn(session, body, args) {
  const r = await session.executeAsync(body, args);
  if (r.error) throw new Error(r.error);
  return r.value;
}

module.exports = { startQimuDesktop, runIn, waitFor };
