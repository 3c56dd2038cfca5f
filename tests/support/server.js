"use strict";
// Starts a real qimu-server on a free loopback port with a private data folder.
const { spawn, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const SERVER_BIN = process.env.QIMU_SERVER_BIN
  || path.join(__dirname, "..", "..", "build", "server", "qimu-server");

/**
 * startServer({ devSms = true, dataDir, bin }) → { origin, apiBase, dataDir, proc, stop(), smsCode(phone),
 * addUser(name, password) }. Resolves once the server prints its "listening on" line. `bin`: another
 * qimu-server executable than the build's (an installed one).
 */
async function startServer({ devSms = true, dataDir, bin = SERVER_BIN } = {}) {
  const dir = dataDir || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-server-"));
  const args = ["--host", "127.0.0.1", "--port", "0", "--data", dir];
  if (devSms) args.push("--dev-sms");
  // Pages are served from loopback on any port; every test signs in from the same address.
  args.push("--cors-origin", "http://127.0.0.1:*");
  for (const limit of ["signups-per-address=10000/3600", "logins-per-address=10000/600",
    "code-sends-per-address=10000/3600", "code-checks-per-address=10000/600"]) {
    args.push("--abuse-limit", limit);
  }
  const proc = spawn(bin, args, { stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  proc.stderr.on("data", (d) => { stderr += d; });
  const origin = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("qimu-server did not start: " + stderr)), 10000);
    proc.stdout.on("data", (d) => {
      out += d;
      const m = /listening on (http:\/\/[^\s]+)/.exec(out);
      if (m) { clearTimeout(timer); resolve(m[1].replace(/\/$/, "")); }
    });
    proc.on("exit", (code) => { clearTimeout(timer); reject(new Error(`qimu-server exited (${code}): ${stderr}`)); });
  });
  return {
    origin,
    apiBase: origin + "/api",
    dataDir: dir,
    proc,
    /** The newest code the development SMS sender wrote for `phone`, or null. */
    smsCode(phone) {
      const file = path.join(dir, "dev-sms.log");
      if (!fs.existsSync(file)) return null;
      const lines = fs.readFileSync(file, "utf8").trim().split("\n").reverse();
      const hit = lines.find((l) => l.startsWith(phone + " "));
      return hit ? hit.split(" ")[1] : null;
    },
    addUser(name, password) {
      const r = spawnSync(bin, ["--data", dir, "add-user", name], { input: password + "\n" });
      if (r.status !== 0) throw new Error("add-user failed: " + r.stderr);
    },
    async stop() {
      if (proc.exitCode !== null) return;
      const done = new Promise((r) => proc.once("exit", r));
      proc.kill("SIGTERM");
      await done;
    },
  };
}

module.exports = { startServer, SERVER_BIN };
