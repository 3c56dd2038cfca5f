"use strict";
// Cold start to first paint and idle PSS of qimu's whole process tree on the three desktops it
// meets: Xvfb (X11), a headless weston with XWayland (where qimu runs through XWayland) and the
// same weston without it (qimu natively on Wayland). Prints medians of BENCH_RUNS runs
// (default 5), the desktops interleaved so that drift hits each alike.
//
//   cmake --build build --target qimu qimu-xtool && dbus-run-session -- node bench/host/wayland-startup-memory.js
//
// First paint: the moment the main window shows more than a blank surface. On an X11 display
// (Xvfb, XWayland) qimu-xtool reads the window's pixels every 5 ms; a native Wayland window can
// be seen only in weston's output, so there weston-screenshooter takes the output again and
// again (each shot takes about 150 ms, and loads the machine: that column is coarser, and later
// by up to one shot). XWayland is measured both ways, in runs of their own, which shows what the
// screenshot way adds.

const { spawn, execFile } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");
const { promisify } = require("node:util");
const { Desktop, waitFor, QIMU_BIN, QIMU_XTOOL } = require("../../tests/shell/lib/desktop");
const { idleMemoryThenKill } = require("../lib/proc");

const RUNS = Number(process.env.BENCH_RUNS || 5);
const IDLE_MS = Number(process.env.BENCH_IDLE_MS || 5000);
const run = promisify(execFile);
const nowMs = () => Number(process.hrtime.bigint()) / 1e6;  // CLOCK_MONOTONIC, as qimu-xtool prints
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The pixels of an 8-bit RGB or RGBA PNG, as weston-screenshooter writes it.
function decodePng(bytes) {
  let width = 0, height = 0, channels = 0;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || !channels || body[12] !== 0) throw new Error("unexpected PNG layout");
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a
        : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predicted = [0, a, b, (a + b) >> 1, paeth][filter];
      pixels[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

// weston's whole output now, as pixels.
async function screenshot(env) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qimu-shot-"));
  try {
    // At the lowest priority: encoding the picture should take as little from qimu as it can.
    await run("nice", ["-n", "19", "weston-screenshooter"], { env, cwd: dir });
    const [file] = fs.readdirSync(dir);
    return decodePng(fs.readFileSync(path.join(dir, file)));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Painted: the page's accent colour (--brand, #5900FE: the selected dock entry, the buttons)
// shows in more than a few hundred pixels; nothing else on weston's desktop has it.
function painted(shot) {
  let brand = 0;
  for (let i = 0; i < shot.pixels.length; i += shot.channels) {
    if (shot.pixels[i] === 0x59 && shot.pixels[i + 1] === 0x00 && shot.pixels[i + 2] === 0xfe) brand++;
  }
  return brand > 300;
}

async function watchScreen(env) {
  const deadline = nowMs() + 60000;
  while (nowMs() < deadline) {
    const at = nowMs();
    if (painted(await screenshot(env))) return at;
  }
  throw new Error("no first paint on the screen");
}

function watchWindow(env) {
  const watcher = spawn(QIMU_XTOOL, ["first-paint", "栖木待办"], { env, stdio: ["ignore", "pipe", "inherit"] });
  let out = "";
  watcher.stdout.on("data", (d) => (out += d));
  return {
    ready: waitFor(() => out.includes("ready"), "the paint watcher"),
    painted: () => waitFor(() => /painted ([\d.]+)/.exec(out), "first paint", 60000)
      .then((m) => Number(m[1])),
  };
}

async function measure(desktop, method) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "qimu-bench-"));
  const env = { ...desktop.env, HOME: home, XDG_DATA_HOME: `${home}/data`, XDG_CACHE_HOME: `${home}/cache`, XDG_CONFIG_HOME: `${home}/config` };
  const x11 = method === "window" ? watchWindow(env) : null;
  if (x11) await x11.ready;
  // The window of the run before is gone from the screen before this one starts.
  if (method === "screen") await waitFor(async () => !painted(await screenshot(env)), "an empty screen");
  const start = nowMs();
  const app = spawn(QIMU_BIN, [], { env, stdio: "ignore" });
  const [windowAt, screenAt] = await Promise.all([
    x11 ? x11.painted() : null,
    method === "screen" ? watchScreen(env) : null,
  ]);
  const memory = await idleMemoryThenKill(app.pid, IDLE_MS);
  fs.rmSync(home, { recursive: true, force: true });
  return {
    windowMs: windowAt === null ? NaN : windowAt - start,
    screenMs: screenAt === null ? NaN : screenAt - start,
    pssMb: memory.pss, ussMb: memory.uss, rows: memory.rows,
  };
}

(async () => {
  const kinds = [
    { name: "Xvfb (X11)", display: "xvfb", method: "window" },
    { name: "weston + XWayland", display: "weston-xwayland", method: "window" },
    { name: "weston + XWayland", display: "weston-xwayland", method: "screen" },
    { name: "weston, native Wayland", display: "weston", method: "screen" },
  ];
  const desktops = new Map();
  try {
    for (const kind of kinds) {
      if (!desktops.has(kind.display)) {
        const desktop = await Desktop.start({ keyring: false, display: kind.display, weston: { pixman: true, debug: true } });
        desktops.set(kind.display, desktop);
      }
      kind.desktop = desktops.get(kind.display);
      kind.results = [];
    }
    for (let i = 0; i < RUNS; i++) {
      for (const kind of kinds) {
        const r = await measure(kind.desktop, kind.method);
        kind.results.push(r);
        console.error(`run ${i + 1} ${kind.name}: window ${r.windowMs.toFixed(0)} ms, screen ${r.screenMs.toFixed(0)} ms, ` +
          `PSS ${r.pssMb.toFixed(0)} MB, USS ${r.ussMb.toFixed(0)} MB [${r.rows.join(" ")}]`);
      }
    }
  } finally {
    for (const desktop of desktops.values()) await desktop.stop();
  }
  console.log(`\nmedian of ${RUNS} runs (qimu, idle ${IDLE_MS} ms before PSS)`);
  console.log("desktop".padEnd(26) + "first paint: window (ms)".padStart(26) + "screen (ms)".padStart(13) +
    "PSS tree (MB)".padStart(15) + "USS tree (MB)".padStart(15));
  for (const kind of kinds) {
    const col = (key, width) => {
      const m = median(kind.results.map((r) => r[key]));
      return (Number.isNaN(m) ? "–" : m.toFixed(0)).padStart(width);
    };
    console.log(kind.name.padEnd(26) + col("windowMs", 26) + col("screenMs", 13) + col("pssMb", 15) + col("ussMb", 15));
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
