"use strict";
// The durable mirror copy in the real qimu under Xvfb (through WebKitWebDriver), with the page of
// the host's tests so that only the bridge and the disk are measured:
//   - mirror_write of the payload with 5 000 and 20 000 realistic tasks (bench/store/tasks.js):
//     how long the page's thread is busy handing it over, and how long until the answer (durable);
//   - mirror_read of a 20 MB copy right after a start, until the page has the text.
// Prints medians of BENCH_RUNS runs (default 7).
//
//   cmake --build build --target qimu && node bench/host/mirror.js
const path = require("node:path");
const { Desktop } = require("../../tests/shell/lib/desktop");
const { WebDriver } = require("../../tests/shell/lib/webdriver");
const { tasks } = require("../store/tasks");

const RUNS = Number(process.env.BENCH_RUNS || 7);
const GENERATOR = `const tasks = ${tasks.toString()};`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function measureWrites(session, count) {
  const result = await session.executeAsync(`${GENERATOR}
    const contents = JSON.stringify({ todos: tasks(${count}) });
    const handOver = [], answered = [];
    for (let i = 0; i < ${RUNS}; i++) {
      const t0 = performance.now();
      const pending = QM_HOST.invoke("mirror_write", { contents });
      const t1 = performance.now();
      await pending;
      handOver.push(t1 - t0);
      answered.push(performance.now() - t0);
      await new Promise((r) => setTimeout(r, 50));
    }
    return { bytes: new TextEncoder().encode(contents).length, handOver, answered };`);
  if (result.error) throw new Error(result.error);
  return result.value;
}

(async () => {
  const desktop = await Desktop.start({ keyring: false, bus: true });
  desktop.env.QIMU_UI_DIR = path.resolve(__dirname, "../../tests/shell/ball-pages");
  try {
    const driver = await WebDriver.start(desktop);
    let session = await driver.newSession();
    for (const count of [5000, 20000]) {
      const r = await measureWrites(session, count);
      console.log(`mirror_write, ${count} tasks (${(r.bytes / 1048576).toFixed(1)} MiB): page busy ${median(r.handOver).toFixed(1)} ms, ` +
        `answer (durable) after ${median(r.answered).toFixed(1)} ms`);
    }

    const big = await session.executeAsync(`${GENERATOR}
      let contents = JSON.stringify({ todos: tasks(62000) });
      await QM_HOST.invoke("mirror_write", { contents });
      return new TextEncoder().encode(contents).length;`);
    const reads = [];
    for (let i = 0; i < RUNS; i++) {
      await session.delete();
      session = await driver.newSession();
      const r = await session.executeAsync(`
        const t0 = performance.now();
        const copy = await QM_HOST.invoke("mirror_read", {});
        return { ms: performance.now() - t0, length: copy.contents.length };`);
      if (r.error) throw new Error(r.error);
      reads.push(r.value.ms);
    }
    console.log(`mirror_read at start, ${(big.value / 1048576).toFixed(1)} MiB copy: answer after ${median(reads).toFixed(1)} ms ` +
      `(runs: ${reads.map((x) => x.toFixed(0)).join(", ")})`);
    await session.delete();
  } finally {
    await desktop.stop();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
