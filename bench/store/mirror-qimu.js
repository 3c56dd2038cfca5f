"use strict";
// The local copy inside the real qimu (WebKitGTK under Xvfb, through WebKitWebDriver), no server:
//   commit   page-side cost of one task added to N tasks, measured with the notes view shown so
//            that the task list's own redraw is not counted: the commit call itself; the save
//            that follows it a moment later (serialising, local storage and handing the text to
//            the host; the page never waits for the disk), both its whole main-thread time (made
//            at once) and the longest turn the page is held while it runs by itself; and the
//            time until the host's copy of it is on disk
//   start    reload of the page with a ~20 MB copy (too large for local storage, so it is read
//            from the host's file): ms from navigation start to the frame's first view
// Usage: node bench/store/mirror-qimu.js [commits=30] [startRounds=5]
const path = require("node:path");
const { Desktop, waitFor } = require("../../tests/shell/lib/desktop");
const { WebDriver } = require("../../tests/shell/lib/webdriver");
const { tasks } = require("./tasks");

const COMMITS = Number(process.argv[2]) || 30;
const START_ROUNDS = Number(process.argv[3]) || 5;

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const at = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { min: s[0], median: at(0.5), p90: at(0.9), max: s[s.length - 1] };
}
const line = (name, xs) => {
  const st = stats(xs);
  const f = (x) => x.toFixed(1).padStart(7);
  return `${name.padEnd(36)} min ${f(st.min)}  median ${f(st.median)}  p90 ${f(st.p90)}  max ${f(st.max)}  ms`;
};

async function run(session, body, args = []) {
  const r = await session.executeAsync(body, args);
  if (r.error) throw new Error(r.error);
  return r.value;
}

// In the page: waits until the host's copy holds the last save.
const SAVED = `const saved = async () => { while (QM_MIRROR.state().hostBusy) await new Promise((r) => setTimeout(r, 2)); };`;

async function main() {
  const desktop = await Desktop.start({ keyring: false });
  desktop.env.QIMU_UI_DIR = path.resolve(__dirname, "../../ui");
  let session = null;
  try {
    const driver = await WebDriver.start(desktop);
    session = await driver.newSession();
    await session.cmd("POST", "/timeouts", { script: 900000 });
    await session.execute(`localStorage.setItem("qimu_cloud_off", "1"); setTimeout(() => location.reload(), 0);`);
    await waitFor(() => session.execute("return !!(window.QM_SHELL && QM_SHELL.getCurrent() === 'todo')"), "the frame");
    await run(session, `window.__tasks = ${tasks.toString()}; return true;`);

    console.log(`qimu (WebKitGTK), cloud off, host copy on; ${COMMITS} commits per size`);
    for (const n of [5000, 20000]) {
      const r = await run(session, `${SAVED}
        QM_SHELL.go("memo");
        QM_STORE.commit({ todos: __tasks(${n}) });
        await saved();
        const page = [], held = [], disk = [], save = [];
        const pause = () => new Promise((r) => setTimeout(r, 0));
        for (let i = 0; i < ${COMMITS}; i++) {
          const t0 = performance.now();
          QM_ACTIONS.addTodo({ title: "基准任务 " + i });
          page.push(performance.now() - t0);
          // The save runs by itself: the longest the page is held meanwhile is the longest gap
          // between two turns of a 0 ms timer, until the host's copy is on disk.
          let last = performance.now(), worst = 0;
          while (QM_MIRROR.state().hostBusy) {
            await pause();
            const now = performance.now();
            worst = Math.max(worst, now - last);
            last = now;
          }
          held.push(worst);
          disk.push(performance.now() - t0);
          await new Promise((r) => setTimeout(r, 20));
        }
        // The main-thread time of a whole save: made at once, as when the page is hidden.
        for (let i = 0; i < ${COMMITS}; i++) {
          QM_ACTIONS.addTodo({ title: "基准任务 " + i });
          const t1 = performance.now();
          if (QM_MIRROR.flush) QM_MIRROR.flush();
          await Promise.resolve();
          await Promise.resolve();
          save.push(performance.now() - t1);
          await saved();
          await new Promise((r) => setTimeout(r, 20));
        }
        return { page, held, save, disk, chars: JSON.stringify(QM_STORE.read()).length, local: QM_MIRROR.state().local };`);
      console.log(line(`commit at ${n} tasks (call)`, r.page) + `   document ${(r.chars / 1e6).toFixed(1)} M chars, local storage ${r.local ? "used" : "full"}`);
      console.log(line(`commit at ${n} tasks (save, whole)`, r.save));
      console.log(line(`commit at ${n} tasks (longest turn)`, r.held));
      console.log(line(`commit at ${n} tasks (on disk)`, r.disk));
    }

    const big = await run(session, `${SAVED}
      let all = [];
      for (let from = 0; JSON.stringify(all).length < 20e6; from += 20000) all = all.concat(__tasks(20000, from));
      QM_STORE.commit({ todos: all });
      await saved();
      return { n: all.length, bytes: new TextEncoder().encode(JSON.stringify(QM_STORE.read())).length };`);
    const ready = [];
    for (let i = 0; i <= START_ROUNDS; i++) {
      await session.execute("setTimeout(() => location.reload(), 0);");
      await waitFor(() => session.execute("return document.readyState === 'complete' && performance.getEntriesByName('qm-frame-ready').length > 0"), "reload", 120000);
      const m = await session.execute("return { ready: performance.getEntriesByName('qm-frame-ready')[0].startTime, n: QM_STORE.field('todos').length }");
      if (m.n !== big.n) throw new Error(`start-up lost tasks: ${m.n} of ${big.n}`);
      if (i > 0) ready.push(m.ready); // the first reload warms the web process's caches
    }
    console.log(line(`start, ${(big.bytes / 1e6).toFixed(1)} MB copy (${big.n} tasks)`, ready));
  } finally {
    if (session) await session.delete();
    await desktop.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
