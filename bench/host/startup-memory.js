"use strict";
// Cold start to first paint and idle PSS of the whole process tree, under Xvfb, for qimu and two
// references run side by side: the WebKitGTK floor (floor.c, a one-line page) and Debian's
// Chromium in app mode showing the same UI. Prints medians of BENCH_RUNS runs (default 5).
//
//   cmake --build build --target qimu qimu-xtool && dbus-run-session -- node bench/host/startup-memory.js

const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { Desktop, waitFor, QIMU_BIN, QIMU_XTOOL } = require("../../tests/shell/lib/desktop");
const { idleMemoryThenKill } = require("../lib/proc");

const ROOT = path.resolve(__dirname, "../..");
const OUT = path.join(ROOT, "bench/out");
const RUNS = Number(process.env.BENCH_RUNS || 5);
const IDLE_MS = Number(process.env.BENCH_IDLE_MS || 5000);

const nowMs = () => Number(process.hrtime.bigint()) / 1e6;  // CLOCK_MONOTONIC, as qimu-xtool prints
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function buildFloor() {
  fs.mkdirSync(OUT, { recursive: true });
  const bin = path.join(OUT, "qimu-floor");
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"], { encoding: "utf8" }).trim().split(/\s+/);
  execFileSync("cc", ["-O2", "-o", bin, path.join(__dirname, "floor.c"), ...flags]);
  return bin;
}

// Serves ui/ over loopback HTTP for Chromium.
function serveUi() {
  const types = { html: "text/html; charset=utf-8", js: "text/javascript", css: "text/css", svg: "image/svg+xml", png: "image/png", json: "application/json" };
  return new Promise((resolve) => {
    const server = http.createServer((req, res) => {
      const rel = decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
      const file = path.join(ROOT, "ui", rel);
      if (!file.startsWith(path.join(ROOT, "ui")) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
        res.statusCode = 404;
        return res.end();
      }
      res.setHeader("content-type", types[path.extname(file).slice(1)] || "application/octet-stream");
      fs.createReadStream(file).pipe(res);
    });
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

async function measure(desktop, target) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "qimu-bench-"));
  const env = { ...desktop.env, HOME: home, XDG_DATA_HOME: `${home}/data`, XDG_CACHE_HOME: `${home}/cache`, XDG_CONFIG_HOME: `${home}/config`, ...target.env };
  const watcher = spawn(QIMU_XTOOL, ["first-paint", target.title], { env, stdio: ["ignore", "pipe", "inherit"] });
  let out = "";
  watcher.stdout.on("data", (d) => (out += d));
  await waitFor(() => out.includes("ready"), "the paint watcher");
  const start = nowMs();
  const app = spawn(target.bin, target.args(home), { env, stdio: "ignore" });
  await waitFor(() => /painted ([\d.]+)/.exec(out), "first paint", 60000);
  const paintMs = Number(/painted ([\d.]+)/.exec(out)[1]) - start;
  const memory = await idleMemoryThenKill(app.pid, IDLE_MS);
  fs.rmSync(home, { recursive: true, force: true });
  return { paintMs, pssMb: memory.pss, ussMb: memory.uss, rows: memory.rows };
}

(async () => {
  const desktop = await Desktop.start({ keyring: false });
  const ui = await serveUi();
  const floor = buildFloor();
  const targets = [
    { name: "qimu (full UI)", title: "栖木待办", bin: QIMU_BIN, args: () => [] },
    { name: "WebKitGTK floor (one line)", title: "qimu-floor", bin: floor, args: () => [] },
    {
      name: "Chromium --app (same UI)", title: "栖木待办", bin: "chromium",
      args: (home) => [`--app=http://127.0.0.1:${ui.address().port}/index.html`, `--user-data-dir=${home}/chromium`,
        "--no-first-run", "--no-default-browser-check", "--no-sandbox", "--password-store=basic", "--window-size=1200,800", "--disable-features=Translate"],
    },
  ];
  const results = new Map(targets.map((t) => [t.name, []]));
  try {
    for (let run = 0; run < RUNS; run++) {
      for (const target of targets) {  // interleaved, so drift hits every side alike
        const r = await measure(desktop, target);
        results.get(target.name).push(r);
        console.error(`run ${run + 1} ${target.name}: ${r.paintMs.toFixed(0)} ms, PSS ${r.pssMb.toFixed(0)} MB, USS ${r.ussMb.toFixed(0)} MB [${r.rows.join(" ")}]`);
      }
    }
  } finally {
    ui.close();
    await desktop.stop();
  }
  console.log(`\nmedian of ${RUNS} runs (Xvfb, idle ${IDLE_MS} ms before PSS)`);
  console.log("target".padEnd(30) + "first paint (ms)".padStart(18) + "PSS tree (MB)".padStart(16) + "USS tree (MB)".padStart(16));
  for (const [name, rs] of results) {
    const col = (key, width) => median(rs.map((r) => r[key])).toFixed(0).padStart(width);
    console.log(name.padEnd(30) + col("paintMs", 18) + col("pssMb", 16) + col("ussMb", 16));
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
