"use strict";
// A minimal W3C WebDriver client over plain HTTP, driving qimu through WebKitWebDriver.

const { spawn } = require("node:child_process");
const net = require("node:net");
const { waitFor } = require("./desktop");
const { QIMU_BIN } = require("./desktop");

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

class WebDriver {
  // Starts WebKitWebDriver in the desktop's environment (qimu inherits it).
  static async start(desktop) {
    const port = await freePort();
    const proc = spawn("WebKitWebDriver", [`--port=${port}`], { env: desktop.env, stdio: "ignore" });
    desktop.children.push(proc);
    const driver = new WebDriver(`http://127.0.0.1:${port}`);
    await waitFor(async () => (await driver.request("GET", "/status")).ready, "WebKitWebDriver");
    return driver;
  }

  constructor(base) {
    this.base = base;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: body ? { "content-type": "application/json" } : {},
      body: body ? JSON.stringify(body) : undefined,
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  // Opens a session on a freshly started qimu, which --automation opens to WebDriver.
  async newSession(args = ["--automation"]) {
    const value = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: QIMU_BIN, args } } },
    });
    const session = new Session(this, value.sessionId);
    await waitFor(() => session.execute("return document.readyState === 'complete' && !!window.QM_HOST"), "the page");
    return session;
  }
}

class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  cmd(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  execute(script, args = []) {
    return this.cmd("POST", "/execute/sync", { script, args });
  }

  // Runs an async function body in the page: it receives `args` and its value is the result.
  executeAsync(body, args = []) {
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      (async () => { ${body} })().then((value) => done({ value }), (error) => done({ error: String(error) }));`;
    return this.cmd("POST", "/execute/async", { script, args });
  }

  // QM_HOST.invoke in the page: { value } or { error } with the host's error string.
  invoke(command, args) {
    return this.executeAsync("return await QM_HOST.invoke(args[0], args[1]);", [command, args]);
  }

  async delete() {
    try {
      await this.cmd("DELETE", "");
    } catch {
      // the application may already have quit
    }
  }
}

module.exports = { WebDriver, freePort };
