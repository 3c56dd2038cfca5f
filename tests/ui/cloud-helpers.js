"use strict";
// Shared pieces of the cloud session tests: a page with the session loaded, a stand-in credential
// store behind the host bridge, a switchable loopback proxy (a server that goes down, comes back or
// is replaced by one with another signing secret) and a tiny scripted HTTP server for answers a
// correct server never gives (non-JSON bodies, no answer at all).
const http = require("node:http");
const net = require("node:net");
const { createPage } = require("./harness");

// Everything a test opened, closed by `closeAll` (run after each test) even when an assertion
// failed half-way: a page's timers or a listening socket would otherwise keep the run alive.
const open = new Set();
function closeOnce(close) {
  let done = null;
  const once = () => {
    open.delete(once);
    done = done || Promise.resolve().then(close);
    return done;
  };
  open.add(once);
  return once;
}
async function closeAll() {
  for (const close of [...open]) {
    open.delete(close);
    await close();
  }
}

/** A page running the cloud session (plus `scripts`) against `apiBase`, with Node's fetch. */
function cloudPage({ apiBase, scripts = [], storage = {}, ...rest } = {}) {
  const store = { ...storage };
  if (apiBase && !("qimu_api_base" in store)) store.qimu_api_base = apiBase;
  const page = createPage({ fetch: true, scripts: ["data/fields.js", "data/cloud/", ...scripts], storage: store, ...rest });
  const close = page.close;
  page.close = closeOnce(() => close());
  return page;
}

/**
 * A stand-in for the host's secure-storage commands over `vault` (a Map that outlives a page, as
 * the system keyring outlives the app). `fail` names commands that reject; `delay` gives ms per
 * command. `log` records "start cmd" / "end cmd"; `overlapped` is set when a call starts while
 * another is still running.
 */
function fakeHost({ vault = new Map(), fail = {}, delay = {} } = {}) {
  const host = { vault, log: [], overlapped: false, active: 0 };
  host.invoke = async (cmd, args) => {
    if (host.active > 0) host.overlapped = true;
    host.active++;
    host.log.push("start " + cmd);
    try {
      if (delay[cmd]) await new Promise((r) => setTimeout(r, delay[cmd]));
      if (fail[cmd]) throw "无法访问安全存储：测试";
      if (cmd === "secure_get") return vault.has(args.key) ? vault.get(args.key) : null;
      if (cmd === "secure_set" && args.value) vault.set(args.key, args.value);
      else if (cmd === "secure_set" || cmd === "secure_delete") vault.delete(args.key);
      else throw "unknown command " + cmd;
      return null;
    } finally {
      host.active--;
      host.log.push("end " + cmd);
    }
  };
  return host;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

/**
 * A loopback HTTP forwarder on `port` (a free one when omitted). `upstream` is an origin such as
 * "http://127.0.0.1:1234" and can be switched; `start()`/`stop()` make the address reachable or not.
 */
async function proxy({ port, upstream } = {}) {
  const p = { port: port || (await freePort()), upstream, server: null, hits: 0 };
  p.origin = `http://127.0.0.1:${p.port}`;
  p.apiBase = p.origin + "/api";
  p.start = () => new Promise((resolve, reject) => {
    const sockets = new Set();
    p.server = http.createServer((req, res) => {
      p.hits++;
      const target = new URL(req.url, p.upstream);
      const up = http.request(target, { method: req.method, headers: req.headers }, (ur) => {
        res.writeHead(ur.statusCode, ur.headers);
        ur.pipe(res);
      });
      up.on("error", () => res.destroy());
      req.pipe(up);
    });
    p.server.on("connection", (s) => { sockets.add(s); s.on("close", () => sockets.delete(s)); });
    p.server.sockets = sockets;
    p.server.once("error", reject);
    p.server.listen(p.port, "127.0.0.1", resolve);
  });
  open.add(() => p.stop());
  p.stop = () => new Promise((resolve) => {
    if (!p.server) return resolve();
    for (const s of p.server.sockets) s.destroy();
    p.server.close(() => resolve());
    p.server = null;
  });
  return p;
}

/**
 * A scripted server: `handler(req, body) → { status, body (string or object), hang, after }`
 * (`after`: a promise to wait for before answering); every request is recorded as
 * { method, url, headers, body }.
 */
async function scripted(handler) {
  const requests = [];
  const sockets = new Set();
  const server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (d) => { body += d; });
    req.on("end", async () => {
      requests.push({ method: req.method, url: req.url, headers: req.headers, body });
      const a = handler(req, body) || {};
      if (a.hang) return;
      await a.after;
      const payload = typeof a.body === "string" ? a.body : JSON.stringify(a.body ?? { ok: true });
      res.writeHead(a.status || 200, { "content-type": "application/json" });
      res.end(payload);
    });
  });
  server.on("connection", (s) => { sockets.add(s); s.on("close", () => sockets.delete(s)); });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    apiBase: origin + "/api",
    requests,
    close: closeOnce(() => new Promise((r) => { for (const s of sockets) s.destroy(); server.close(() => r()); })),
  };
}

/** Lets queued promise callbacks (the secure-store queue) run. */
const settle = () => new Promise((r) => setImmediate(r));

module.exports = { cloudPage, closeAll, fakeHost, freePort, proxy, scripted, settle };
