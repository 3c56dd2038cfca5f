"use strict";
// A headless weston (the Wayland reference compositor) for one test file: Wayland only, or with
// XWayland beside it for X11 clients.

const { spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

let count = 0;

/**
 * Starts weston in `runtimeDir` (the clients' XDG_RUNTIME_DIR) → { proc, socket, display }:
 * `socket` is the WAYLAND_DISPLAY, `display` XWayland's DISPLAY (with `xwayland` only).
 * `pixman`: draw the output (for screenshots, with `debug` letting weston-screenshooter in).
 */
async function startWeston({ runtimeDir, env, xwayland = false, pixman = false, debug = false }) {
  const { waitFor } = require("./desktop");
  const socket = `qimu-wayland-${process.pid}-${++count}`;
  const log = path.join(runtimeDir, `${socket}.log`);
  const args = ["--backend=headless-backend.so", `--socket=${socket}`, "--width=1920", "--height=1080",
    "--idle-time=0", `--log=${log}`];
  if (xwayland) args.push("--xwayland");
  if (pixman) args.push("--use-pixman");
  if (debug) args.push("--debug");
  const proc = spawn("weston", args, { env: { ...env, XDG_RUNTIME_DIR: runtimeDir }, stdio: "ignore" });
  const exited = new Promise((resolve) => proc.on("exit", resolve));
  const read = () => (fs.existsSync(log) ? fs.readFileSync(log, "utf8") : "");
  await Promise.race([
    waitFor(() => fs.existsSync(path.join(runtimeDir, socket)) && read().includes("launching"), "weston"),
    exited.then((code) => { throw new Error(`weston exited (${code}): ${read()}`); }),
  ]);
  const display = xwayland
    ? await waitFor(() => (/xserver listening on display (:\d+)/.exec(read()) || [])[1], "XWayland's display")
    : undefined;
  return { proc, socket, display, log };
}

module.exports = { startWeston };
