"use strict";
// Frame start-up in Chromium and the size of the UI assets.
// For each round a fresh browser context (empty cache) opens index.html from a local static
// server, synced to a real qimu-server ("cold"), then reloads it with the HTTP cache filled
// ("warm"), and reports (ms since navigation start):
//   fcp        first contentful paint
//   dcl        DOMContentLoaded handlers done
//   ready      the frame's first view is in the page (performance mark "qm-frame-ready")
//   painted    the first frame painted after that (rAF, then the task after the paint)
//   boot       the frame's own start-up: from DOMContentLoaded to "qm-frame-ready" (theme, settings,
//              title bar, dock, avatar and the task list's first mount)
// Usage: node bench/frame/bench.js [rounds=20]
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const { spawn } = require("node:child_process");
const { launchBrowser, newPage, UI_DIR } = require("../../tests/support/browser");
const { startServer } = require("../../tests/support/server");

const ROUNDS = Number(process.argv[2]) || 20;

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const at = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { min: s[0], median: at(0.5), p90: at(0.9), max: s[s.length - 1] };
}

function fmt(name, st) {
  const f = (x) => x.toFixed(1).padStart(7);
  return `${name.padEnd(9)} min ${f(st.min)}  median ${f(st.median)}  p90 ${f(st.p90)}  max ${f(st.max)}  ms`;
}

// Marks the first paint after the frame's first view is in place.
function probe() {
  const mark = performance.mark.bind(performance);
  performance.mark = function (name, ...rest) {
    const out = mark(name, ...rest);
    if (name === "qm-frame-ready") {
      requestAnimationFrame(() => setTimeout(() => { window.__qmPainted = performance.now(); }, 0));
    }
    return out;
  };
}

function assetSizes() {
  const rows = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, e.name);
      if (e.isDirectory()) walk(full);
      else rows.push({ file: path.relative(UI_DIR, full), bytes: fs.statSync(full).size, gz: zlib.gzipSync(fs.readFileSync(full)).length });
    }
  };
  walk(UI_DIR);
  const html = fs.readFileSync(path.join(UI_DIR, "index.html"), "utf8");
  const loaded = new Set(["index.html", ...[...html.matchAll(/(?:src|href)="([^"]+)"/g)].map((m) => m[1])]);
  const sum = (list, k) => list.reduce((a, r) => a + r[k], 0);
  const page = rows.filter((r) => loaded.has(r.file));
  const frame = rows.filter((r) => ["index.html", "style.css", "frame/app.js", "kit/icons.js",
    "kit/theme.js", "kit/settings.js", "kit/dropdown.js"].includes(r.file) || r.file.startsWith("kit/ui/"));
  return { all: rows, page, frame, sum };
}

// The static server runs in its own process, so that it does not wait behind the browser driver.
function serveUiApart() {
  const child = spawn(process.execPath, ["-e", `
    require(${JSON.stringify(require.resolve("../../tests/support/browser"))}).serveUi()
      .then((s) => console.log(s.url));`], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    child.stdout.once("data", (d) => resolve({ url: String(d).trim(), close: async () => child.kill() }));
    child.once("exit", (code) => reject(new Error("static server exited " + code)));
  });
}

async function main() {
  const server = await startServer();
  const ui = await serveUiApart();
  const browser = await launchBrowser();
  const cold = { fcp: [], dcl: [], ready: [], painted: [], boot: [] };
  const warm = { fcp: [], dcl: [], ready: [], painted: [], boot: [] };
  const measure = async (page, into) => {
    await page.waitForFunction(() => window.__qmPainted !== undefined);
    const m = await page.evaluate(() => {
      const nav = performance.getEntriesByType("navigation")[0];
      const ready = performance.getEntriesByName("qm-frame-ready")[0].startTime;
      return {
        fcp: (performance.getEntriesByName("first-contentful-paint")[0] || {}).startTime,
        dcl: nav.domContentLoadedEventEnd,
        ready,
        painted: window.__qmPainted,
        boot: ready - nav.domContentLoadedEventStart,
      };
    });
    for (const k of Object.keys(into)) if (typeof m[k] === "number") into[k].push(m[k]);
  };
  try {
    for (let i = 0; i < ROUNDS; i++) {
      const page = await newPage(browser, { width: 1200, height: 800 });
      await page.addInitScript((base) => localStorage.setItem("qimu_api_base", base), server.apiBase);
      await page.addInitScript(probe);
      await page.goto(ui.url + "/index.html");
      await measure(page, cold);
      await page.reload();
      await measure(page, warm);
      if (page.problems.some((p) => !p.startsWith("Failed to load resource"))) console.warn("page problems:", page.problems);
      await page.context().close();
    }
  } finally {
    await browser.close();
    await ui.close();
    await server.stop();
  }
  for (const [label, samples] of [["cold (empty cache)", cold], ["warm (cached)", warm]]) {
    console.log(`Chromium ${ROUNDS} starts of index.html at 1200×800, ${label}, ms since navigation start`);
    for (const [k, xs] of Object.entries(samples)) if (xs.length) console.log(fmt(k, stats(xs)));
  }

  const { all, page, frame, sum } = assetSizes();
  const kb = (n) => (n / 1024).toFixed(1) + " KiB";
  console.log("\nUI assets");
  console.log(`  frame files (${frame.length}): ${kb(sum(frame, "bytes"))}, gzip ${kb(sum(frame, "gz"))}`);
  console.log(`  loaded by index.html (${page.length}): ${kb(sum(page, "bytes"))}, gzip ${kb(sum(page, "gz"))}`);
  console.log(`  all of ui/ (${all.length}): ${kb(sum(all, "bytes"))}, gzip ${kb(sum(all, "gz"))}`);
  for (const r of frame) console.log(`    ${r.file.padEnd(18)} ${String(r.bytes).padStart(7)} B  gzip ${String(r.gz).padStart(6)} B`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
