"use strict";
// A private desktop for one real-shell test file: Xvfb on a free display, an unlocked
// gnome-keyring, a temporary home, and helpers to run qimu in it. The test file itself runs inside
// `dbus-run-session`, so the session bus is private too (see host/CMakeLists.txt).

const { spawn, execFile } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { promisify } = require("node:util");
const { startWeston } = require("./weston");

const run = promisify(execFile);
const QIMU_BIN = process.env.QIMU_BIN || path.resolve(__dirname, "../../../build/host/qimu");
const QIMU_XTOOL = process.env.QIMU_XTOOL || path.resolve(__dirname, "../../../build/host/qimu-xtool");

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it returns a truthy value or the time is up.
async function waitFor(probe, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await probe();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

function startXvfb() {
  return new Promise((resolve, reject) => {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    let out = "";
    xvfb.stdio[3].on("data", (chunk) => {
      out += chunk;
      if (out.includes("\n")) resolve({ xvfb, display: ":" + out.trim() });
    });
    xvfb.on("exit", (code) => reject(new Error("Xvfb exited with " + code)));
  });
}

// A private session bus, for callers that do not run inside dbus-run-session.
function startBus(env) {
  return new Promise((resolve, reject) => {
    const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
      env,
      stdio: ["ignore", "pipe", "ignore"],
    });
    let out = "";
    bus.stdout.on("data", (d) => {
      out += d;
      if (out.includes("\n")) resolve({ bus, address: out.trim() });
    });
    bus.on("exit", (code) => reject(new Error("dbus-daemon exited with " + code)));
  });
}

class Desktop {
  // `bus`: start a private session bus too (tests run outside dbus-run-session).
  // `display`: "xvfb" (X11), or a headless weston: "weston" (Wayland only) or "weston-xwayland"
  // (`weston`: more options of startWeston).
  static async start({ keyring = true, bus = false, display = "xvfb", weston: westonOptions = {} } = {}) {
    const desktop = new Desktop();
    desktop.home = fs.mkdtempSync(path.join(os.tmpdir(), "qimu-shell-"));
    desktop.env = {
      ...process.env,
      HOME: desktop.home,
      XDG_DATA_HOME: path.join(desktop.home, "data"),
      XDG_CONFIG_HOME: path.join(desktop.home, "config"),
      XDG_CACHE_HOME: path.join(desktop.home, "cache"),
      XDG_RUNTIME_DIR: path.join(desktop.home, "runtime"),
      NO_AT_BRIDGE: "1",
    };
    fs.mkdirSync(desktop.env.XDG_RUNTIME_DIR, { mode: 0o700 });
    delete desktop.env.WAYLAND_DISPLAY;
    if (display === "xvfb") {
      const { xvfb, display: x } = await startXvfb();
      desktop.children.push(xvfb);
      desktop.env.DISPLAY = x;
    } else {
      const weston = await startWeston({ runtimeDir: desktop.env.XDG_RUNTIME_DIR, env: desktop.env,
        xwayland: display === "weston-xwayland", ...westonOptions });
      desktop.children.push(weston.proc);
      desktop.env.WAYLAND_DISPLAY = weston.socket;
      if (weston.display) desktop.env.DISPLAY = weston.display;
      else delete desktop.env.DISPLAY;
    }
    if (bus) {
      const started = await startBus(desktop.env);
      desktop.children.push(started.bus);
      desktop.env.DBUS_SESSION_BUS_ADDRESS = started.address;
    }
    if (keyring) await desktop.startKeyring();
    return desktop;
  }

  constructor() {
    this.children = [];
  }

  // A non-empty password on stdin makes gnome-keyring create and unlock the login keyring with
  // no prompt (an empty one would leave a prompt waiting).
  async startKeyring() {
    const daemon = spawn("gnome-keyring-daemon", ["--unlock", "--foreground", "--components=secrets"], {
      env: this.env,
      stdio: ["pipe", "pipe", "pipe"],
    });
    this.children.push(daemon);
    daemon.stdin.end("qimu-test-password\n");
    await waitFor(async () => {
      const { stdout } = await run("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus",
        "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
        "org.freedesktop.secrets"], { env: this.env });
      return stdout.includes("true");
    }, "the Secret Service");
  }

  // Starts qimu directly; resolves once its main window is mapped.
  async launch(args = [], extraEnv = {}) {
    const proc = spawn(QIMU_BIN, args, { env: { ...this.env, ...extraEnv }, stdio: ["ignore", "pipe", "pipe"] });
    proc.stderrText = "";
    proc.stderr.on("data", (d) => (proc.stderrText += d));
    proc.exited = new Promise((resolve) => proc.on("exit", (code, signal) => resolve({ code, signal })));
    this.children.push(proc);
    proc.windowId = await waitFor(() => this.findWindow("栖木待办"), "the main window");
    return proc;
  }

  async x(command, args) {
    const { stdout } = await run(command, args, { env: this.env });
    return stdout;
  }

  // The id of the mapped window with this exact title, or null.
  async findWindow(title) {
    try {
      const out = await this.x("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]);
      return out.trim().split("\n")[0] || null;
    } catch {
      return null;
    }
  }

  async isMapped(windowId) {
    const out = await this.x("xwininfo", ["-id", windowId]);
    return /Map State: IsViewable/.test(out);
  }

  async geometry(windowId) {
    const out = await this.x("xwininfo", ["-id", windowId]);
    return { width: Number(/Width: (\d+)/.exec(out)[1]), height: Number(/Height: (\d+)/.exec(out)[1]) };
  }

  async key(combo) {
    await this.x("xdotool", ["key", combo]);
  }

  xtool(args, options = {}) {
    const proc = spawn(QIMU_XTOOL, args, { env: this.env, stdio: ["pipe", "pipe", "inherit"], ...options });
    this.children.push(proc);
    proc.output = "";
    proc.stdout.on("data", (d) => (proc.output += d));
    return proc;
  }

  async gdbus(dest, objectPath, method, ...args) {
    const { stdout } = await run("gdbus", ["call", "--session", "--dest", dest, "--object-path", objectPath,
      "--method", method, ...args], { env: this.env });
    return stdout;
  }

  async stop() {
    for (const child of this.children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
    }
    await sleep(200);
    for (const child of this.children) {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
    }
    fs.rmSync(this.home, { recursive: true, force: true });
  }
}

module.exports = { Desktop, waitFor, sleep, QIMU_BIN, QIMU_XTOOL };
