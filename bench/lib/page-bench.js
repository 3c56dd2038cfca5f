"use strict";
// What the browser benchmarks share: a page opened on a seeded local store with the cloud off,
// repeated timings of one function evaluated in the page, and their summary line.
const os = require("node:os");
const { newPage } = require("../../tests/support/browser");

/** min, median, p90, p95 and max of a list of samples. */
function summarize(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(s.length * q))];
  return { min: s[0], median: at(0.5), p90: at(0.9), p95: at(0.95), max: s[s.length - 1] };
}

// The minimum is the cost itself; median and tail also show what else the machine was doing.
const formatRow = (name, s, width = 50) =>
  `${name.padEnd(width)} min ${s.min.toFixed(1).padStart(6)} ms   median ${s.median.toFixed(1).padStart(6)} ms` +
  `   p95 ${s.p95.toFixed(1).padStart(6)} ms   max ${s.max.toFixed(1).padStart(6)} ms`;

const loadLine = () => `load average ${os.loadavg().map((x) => x.toFixed(1)).join(" ")}`;

/**
 * A page on the UI with localStorage seeded once per session: `storage` maps keys to strings
 * (other values are stored as JSON). The cloud is always off, so nothing but the page is measured.
 */
async function openSeeded(browser, ui, storage) {
  const page = await newPage(browser);
  const entries = Object.entries({ qimu_cloud_off: "1", ...storage })
    .map(([key, value]) => [key, typeof value === "string" ? value : JSON.stringify(value)]);
  await page.addInitScript((pairs) => {
    if (sessionStorage.getItem("seeded")) return;
    sessionStorage.setItem("seeded", "1");
    for (const [key, value] of pairs) localStorage.setItem(key, value);
  }, entries);
  await page.goto(ui.url + "/index.html");
  return page;
}

/**
 * Runs `fn` (evaluated in the page, returning milliseconds) `rounds` times per measurement and
 * keeps the summaries in the order they were taken.
 */
function sampler(page, rounds) {
  const results = {};
  return {
    results,
    async run(name, fn, arg, times = rounds) {
      const xs = [];
      for (let i = 0; i < times; i++) xs.push(await page.evaluate(fn, arg));
      results[name] = summarize(xs);
    },
    print(width) {
      console.log(loadLine());
      for (const [name, s] of Object.entries(results)) console.log(formatRow(name, s, width));
      if (page.problems && page.problems.length) console.log("page problems:", page.problems);
    },
  };
}

/**
 * Like sampler(), with the CPU time of the page's main thread beside the wall clock (Chromium's
 * ThreadTime metric, less an empty call's), which a busy shared machine inflates far less. `setup`
 * runs before each round in a call of its own, outside both measurements. Rows whose name says
 * "subscriber" are timed from inside a commit, so their CPU figure would count the commit too.
 */
async function cpuSampler(page, rounds) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const threadMs = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "ThreadTime").value * 1000;
  const cpuOf = async (fn) => {
    const t0 = await threadMs();
    const wall = await page.evaluate(fn);
    return [wall, (await threadMs()) - t0];
  };
  const idle = [];
  for (let i = 0; i < 25; i++) idle.push((await cpuOf(() => 0))[1]);
  const overhead = summarize(idle).median;
  const results = {};
  return {
    results,
    overhead,
    async run(name, fn, setup) {
      const walls = [];
      const cpus = [];
      for (let i = 0; i < rounds; i++) {
        if (setup) await page.evaluate(setup);
        const [wall, cpu] = await cpuOf(fn);
        walls.push(wall);
        cpus.push(Math.max(0, cpu - overhead));
      }
      results[name] = { wall: summarize(walls), cpu: summarize(cpus) };
    },
    print(width = 50) {
      const f = (x) => x.toFixed(1).padStart(6);
      console.log(`${loadLine()}; an empty call costs ${overhead.toFixed(2)} ms CPU`);
      for (const [name, r] of Object.entries(results)) {
        const cpu = name.includes("subscriber") ? "(inside the commit above)" : `min ${f(r.cpu.min)} median ${f(r.cpu.median)} p95 ${f(r.cpu.p95)} ms`;
        console.log(`${name.padEnd(width)} wall min ${f(r.wall.min)} median ${f(r.wall.median)} p95 ${f(r.wall.p95)} ms | main-thread CPU ${cpu}`);
      }
      if (page.problems && page.problems.length) console.log("page problems:", page.problems);
    },
  };
}

/**
 * Mounts module `id` with its store subscriber wrapped, so that each later commit leaves the view's
 * own redraw time (with the layout it forces) in `window.__redrawMs`.
 */
const timeSubscriber = (page, id) => page.evaluate((id) => {
  const subscribe = window.QM_STORE.subscribe;
  window.QM_STORE.subscribe = (fn) => subscribe((value) => {
    const t0 = performance.now();
    fn(value);
    void document.body.offsetHeight;
    window.__redrawMs = performance.now() - t0;
  });
  window.QM_SHELL.go(id);
  window.QM_STORE.subscribe = subscribe;
}, id);

module.exports = { summarize, formatRow, loadLine, openSeeded, sampler, cpuSampler, timeSubscriber };
