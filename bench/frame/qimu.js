"use strict";
// Frame start-up inside the real qimu (WebKitGTK under Xvfb, through WebKitWebDriver), synced to a
// real qimu-server. Each round reloads the main page and reports (ms since navigation start):
//   fcp      first contentful paint (when WebKit reports it)
//   dcl      DOMContentLoaded handlers done
//   ready    the frame's first view is in the page (performance mark "qm-frame-ready")
// The page comes from the binary's embedded copy of ui/; QIMU_UI_DIR=ui loads this checkout instead.
// Usage: [QIMU_UI_DIR=ui] node bench/frame/qimu.js [rounds=15]
const { spawn } = require("node:child_process");
const path = require("node:path");
const { Desktop, waitFor } = require("../../tests/shell/lib/desktop");
const { WebDriver } = require("../../tests/shell/lib/webdriver");
const { startServer } = require("../../tests/support/server");

const ROUNDS = Number(process.argv[2]) || 15;

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const at = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { min: s[0], median: at(0.5), p90: at(0.9), max: s[s.length - 1] };
}

function startBus(env) {
  return new Promise((resolve, reject) => {
    const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { env, stdio: ["ignore", "pipe", "ignore"] });
    let out = "";
    bus.stdout.on("data", (d) => {
      out += d;
      if (out.includes("\n")) resolve({ bus, address: out.trim() });
    });
    bus.on("exit", (code) => reject(new Error("dbus-daemon exited with " + code)));
  });
}

async function main() {
  const desktop = await Desktop.start({ keyring: false });
  const server = await startServer();
  let session = null;
  try {
    const { bus, address } = await startBus(desktop.env);
    desktop.children.push(bus);
    desktop.env.DBUS_SESSION_BUS_ADDRESS = address;
    if (process.env.QIMU_UI_DIR) desktop.env.QIMU_UI_DIR = path.resolve(process.env.QIMU_UI_DIR);
    await desktop.startKeyring();
    const driver = await WebDriver.start(desktop);
    session = await driver.newSession();
    await session.execute("localStorage.setItem('qimu_api_base', arguments[0]);", [server.apiBase]);
    const samples = { fcp: [], dcl: [], ready: [] };
    for (let i = 0; i <= ROUNDS; i++) {
      await session.execute("setTimeout(() => location.reload(), 0);");
      await waitFor(() => session.execute("return document.readyState === 'complete' && performance.getEntriesByName('qm-frame-ready').length > 0"), "reload");
      const m = await session.execute(`
        const nav = performance.getEntriesByType("navigation")[0] || {};
        const fcp = performance.getEntriesByName("first-contentful-paint")[0];
        return { fcp: fcp ? fcp.startTime : null, dcl: nav.domContentLoadedEventEnd,
          ready: performance.getEntriesByName("qm-frame-ready")[0].startTime };`);
      if (i === 0) continue; // warm-up: the first reload also starts the web process caches
      for (const k of ["fcp", "dcl", "ready"]) if (typeof m[k] === "number") samples[k].push(m[k]);
    }
    const f = (x) => x.toFixed(1).padStart(7);
    console.log(`qimu (WebKitGTK) ${ROUNDS} reloads of index.html${process.env.QIMU_UI_DIR ? " from " + process.env.QIMU_UI_DIR : " (embedded)"} (ms since navigation start)`);
    for (const [k, xs] of Object.entries(samples)) {
      if (!xs.length) continue;
      const st = stats(xs);
      console.log(`${k.padEnd(9)} min ${f(st.min)}  median ${f(st.median)}  p90 ${f(st.p90)}  max ${f(st.max)}  ms`);
    }
  } finally {
    if (session) await session.delete();
    await server.stop();
    await desktop.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
