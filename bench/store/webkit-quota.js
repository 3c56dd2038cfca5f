"use strict";
// In the real application (qimu under Xvfb, driven through WebKitWebDriver): how many realistic
// Chinese tasks fit into WebKit's local storage as the mirror, and what a commit beyond that
// limit leaves after a restart.
//
//   node bench/store/webkit-quota.js        (needs build/host/qimu, Xvfb and WebKitWebDriver)
const { Desktop, waitFor } = require("../../tests/shell/lib/desktop");
const { WebDriver } = require("../../tests/shell/lib/webdriver");

const { tasks } = require("./tasks");

// The task maker, sent into the page.
const GENERATOR = `const tasks = ${tasks.toString()};`;

async function quit(desktop) {
  const names = () => desktop.gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames");
  const item = /org\.kde\.StatusNotifierItem-\d+-1/.exec(await names())[0];
  await desktop.gdbus(item, "/MenuBar", "com.canonical.dbusmenu.Event", "2", "clicked", "<0>", "0");
  await waitFor(async () => !/StatusNotifierItem/.test(await names()), "qimu to quit");
}

(async () => {
  const desktop = await Desktop.start();
  try {
    const driver = await WebDriver.start(desktop);
    const first = await driver.newSession();
    // Largest task count whose mirror WebKit accepts next to the app's own keys.
    // Sync off: nothing of this probe may reach a server that happens to listen on the default address.
    await first.execute("if (window.QM_CLOUD && QM_CLOUD.disable) QM_CLOUD.disable(); return null;");
    const limit = await first.executeAsync(`${GENERATOR}
      const fits = (n) => {
        const json = JSON.stringify({ ...QM_STORE.read(), todos: tasks(n) });
        try { localStorage.setItem("qimu_payload_v1", json); return json.length; } catch (e) { return -1; }
      };
      let lo = 0, hi = 40000;
      while (hi - lo > 10) { const mid = (lo + hi) >> 1; if (fits(mid) > 0) lo = mid; else hi = mid; }
      const chars = fits(lo);
      let others = 0;
      for (let i = 0; i < localStorage.length; i++) {
        const k = localStorage.key(i);
        if (k !== "qimu_payload_v1") others += k.length + localStorage.getItem(k).length;
      }
      localStorage.removeItem("qimu_payload_v1");
      return { tasks: lo, chars, others };`);
    console.log(`WebKit accepts the mirror up to ${limit.value.tasks} tasks: ${limit.value.chars} characters ` +
      `(${(limit.value.chars * 2 / 1048576).toFixed(2)} MiB at 2 bytes a character; other keys ${limit.value.others} characters)`);

    // The cost of one commit inside WebKit with 5 000 tasks: the store's own share (serialising and
    // storing the mirror) and a whole updateTodo, which includes the mounted views' redraw.
    const cost = await first.executeAsync(`${GENERATOR}
      QM_STORE.commit({ todos: tasks(5000) }, { sync: false });
      const id = QM_STORE.field("todos")[2500].id;
      const own = [], whole = [];
      for (let i = 0; i < 25; i++) {
        let t0 = performance.now();
        localStorage.setItem("qimu_payload_v1", JSON.stringify(QM_STORE.read()));
        own.push(performance.now() - t0);
        t0 = performance.now();
        QM_ACTIONS.updateTodo(id, { note: "改动 " + i });
        whole.push(performance.now() - t0);
        await new Promise((r) => setTimeout(r, 20));
      }
      const med = (a) => a.sort((x, y) => x - y)[12];
      return { own: med(own), whole: med(whole) };`);
    console.log(`commit with 5000 tasks in WebKit (1 ms timer resolution): mirror write ${cost.value.own.toFixed(1)} ms, ` +
      `whole updateTodo with the task list mounted ${cost.value.whole.toFixed(1)} ms (medians of 25)`);
    await first.execute("localStorage.clear(); return null;");

    // Through the store: one commit that fits, then one beyond the limit.
    const n = limit.value.tasks;
    const step = await first.executeAsync(`${GENERATOR}
      const all = tasks(${n} + 1000);
      QM_STORE.commit({ todos: all.slice(0, ${Math.floor(n * 0.45)}) }, { sync: false });
      QM_STORE.commit({ todos: all.slice(0, ${n} + 1000) }, { sync: false });
      const stored = JSON.parse(localStorage.getItem("qimu_payload_v1") || "{}");
      return { memory: QM_STORE.field("todos").length, mirror: (stored.todos || []).length,
        base: localStorage.getItem("qimu_sync_base_v1") !== null, meta: localStorage.getItem("qimu_sync_meta_v1") };`);
    console.log("after a commit beyond the limit:", JSON.stringify(step.value));
    await quit(desktop);
    await first.delete();

    const second = await driver.newSession();
    const after = await second.execute(`return { tasks: QM_STORE.field("todos").length, meta: localStorage.getItem("qimu_sync_meta_v1") };`);
    console.log("after 退出 and a restart:", JSON.stringify(after));
    await second.delete();
  } finally {
    await desktop.stop();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
