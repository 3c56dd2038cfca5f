"use strict";
// One Chromium, one HTTP server for ui/ and one qimu-server for a whole test file. Each test opens
// the real page in a fresh browser context: its own local storage, so its own anonymous account
// on the shared server, and nothing carried over from the test before.
const test = require("node:test");
const { serveUi, launchBrowser, newPage, recordToasts } = require("./browser");
const { startServer } = require("./server");

/**
 * sharedApp() → { open(t, options), server() }; call it once at the top of a test file.
 * open(t, { storage, width, height, toasts, clock }) → Promise<{ page, server }>: the page at
 *   index.html, synced to the shared server, once the first pull is done (or sync is switched off
 *   by storage) and the first module is in the page. `storage` entries are written before the page's scripts run; `toasts` records
 *   every toast text in window.__toasts; `clock` (a Date) starts the page's clock there (time runs
 *   on from it). The context closes when the test ends.
 */
function sharedApp() {
  let ui = null;
  let server = null;
  let browser = null;
  test.before(async () => {
    [ui, server, browser] = await Promise.all([serveUi(), startServer(), launchBrowser()]);
  });
  test.after(async () => {
    await Promise.all([browser && browser.close(), ui && ui.close(), server && server.stop()]);
  });

  async function open(t, { storage = {}, width, height, toasts = false, clock } = {}) {
    const page = await newPage(browser, { width, height });
    t.after(() => page.context().close());
    if (toasts) await recordToasts(page);
    if (clock) await page.clock.install({ time: clock });
    await page.addInitScript(({ base, entries }) => {
      if (sessionStorage.getItem("qimu_seeded")) return; // a reload keeps what the app wrote
      sessionStorage.setItem("qimu_seeded", "1");
      localStorage.setItem("qimu_api_base", base);
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, { base: server.apiBase, entries: storage });
    await page.goto(ui.url + "/index.html");
    // Synced pages wait for the first pull; with sync switched off there is none.
    await page.waitForFunction(() => window.QM_STORE && (window.QM_STORE.isHydrated() || !window.QM_CLOUD.isConfigured()));
    await page.waitForSelector("#main-content .main-body > *");
    return { page, server };
  }

  return { open, server: () => server };
}

/** Waits until every commit has reached the server. */
async function synced(page) {
  await page.waitForFunction(() => {
    const s = window.QM_STORE.syncState();
    return !s.pending && !s.pushing && s.ok;
  });
}

/** Waits until every commit has reached the server, then reads the server's document. */
async function serverDoc(page) {
  await synced(page);
  return page.evaluate(async () => (await window.QM_CLOUD.pull()).data);
}

// Endpoints other parts call at start (such as the font catalogue) may be missing on the server,
// and a refused request shows in the console as a failed resource: neither is the page's fault.
const ownProblems = (page) => page.problems.filter((p) => !p.startsWith("Failed to load resource"));

module.exports = { sharedApp, synced, serverDoc, ownProblems };
