"use strict";
// Three devices of one account against a real qimu-server behind a proxy that delays requests,
// drops them before they reach the server, drops the answers of requests the server handled, and
// now and then the server is killed (-9) and started again on its data. Each device adds, edits
// and deletes tasks of its own between uploads; at the end, with the faults off, every device
// and the server must hold the same tasks: every one added and not deleted, with its last title.
// Used by the CI test (a few short seeds) and by bench/sync/chaos.js (long runs).
const http = require("node:http");
const { startServer } = require("../support/server");
const { cloudPage, freePort } = require("./cloud-helpers");
const { seeded, DATA_SCRIPTS } = require("./sync-double");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A loopback forwarder whose faults follow `rnd` while `faults` is on. */
async function faultyProxy(rnd, upstream) {
  const p = { upstream, faults: false, counts: { delayed: 0, droppedRequests: 0, droppedAnswers: 0 } };
  const sockets = new Set();
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (d) => chunks.push(d));
    req.on("end", async () => {
      const roll = p.faults ? rnd() : 1;
      if (p.faults && rnd() < 0.5) {
        p.counts.delayed++;
        await sleep(Math.floor(rnd() * 150));
      }
      if (roll < 0.1) {
        p.counts.droppedRequests++;
        return req.socket.destroy();
      }
      const dropAnswer = roll < 0.2;
      const up = http.request(new URL(req.url, p.upstream), { method: req.method, headers: req.headers }, (ur) => {
        const body = [];
        ur.on("data", (d) => body.push(d));
        ur.on("end", () => {
          if (dropAnswer) {
            p.counts.droppedAnswers++;
            return req.socket.destroy();
          }
          res.writeHead(ur.statusCode, ur.headers);
          res.end(Buffer.concat(body));
        });
      });
      up.on("error", () => req.socket.destroy());
      up.end(Buffer.concat(chunks));
    });
  });
  server.on("connection", (s) => { sockets.add(s); s.on("close", () => sockets.delete(s)); });
  const port = await freePort();
  await new Promise((r) => server.listen(port, "127.0.0.1", r));
  p.apiBase = `http://127.0.0.1:${port}/api`;
  p.close = () => new Promise((r) => { for (const s of sockets) s.destroy(); server.close(() => r()); });
  return p;
}

/**
 * One seeded run → { seed, ok, lost: {records, edits, deletions}, faults, kills, problems }.
 * `rounds`: edit-and-upload rounds; `killEvery`: chance per round of a server kill -9.
 */
async function runSeed(seed, { rounds = 8, killEvery = 0.15, log = () => {} } = {}) {
  const rnd = seeded(seed);
  let server = await startServer();
  const dataDir = server.dataDir;
  const proxy = await faultyProxy(rnd, server.origin);
  const devices = [];
  let kills = 0;
  try {
    server.addUser("chaos", "chaos-pw-123");
    for (const name of ["A", "B", "C"]) {
      const page = cloudPage({ apiBase: proxy.apiBase, scripts: DATA_SCRIPTS });
      const w = page.window;
      const d = { name, page, C: w.QM_CLOUD, S: w.QM_STORE, A: w.QM_ACTIONS, mine: [], next: 0 };
      await d.C.init();
      if (!(await d.C.signIn("chaos", "chaos-pw-123")).ok) throw new Error("sign-in failed");
      if (!(await d.S.adoptIdentity())) throw new Error("first pull failed");
      devices.push(d);
    }
    // What must hold at the end: id → last title, or null once deleted.
    const want = new Map();
    proxy.faults = true;
    for (let round = 0; round < rounds; round++) {
      const started = [];
      for (const d of devices) {
        for (let n = 1 + Math.floor(rnd() * 3); n > 0; n--) {
          const pick = rnd();
          const alive = d.mine.filter((id) => want.get(id) !== null && d.S.field("todos").some((t) => t.id === id));
          if (pick < 0.55 || !alive.length) {
            const id = `${d.name}${d.next++}`;
            d.A.addTodo({ id, title: `任务 ${id}` });
            d.mine.push(id);
            want.set(id, `任务 ${id}`);
          } else if (pick < 0.8) {
            const id = alive[Math.floor(rnd() * alive.length)];
            const title = `任务 ${id} 改 ${round}`;
            d.A.updateTodo(id, { title });
            want.set(id, title);
          } else {
            const id = alive[Math.floor(rnd() * alive.length)];
            d.A.deleteTodo(id);
            want.set(id, null);
          }
        }
        // Uploads overlap: all three devices start theirs at once.
        if (rnd() < 0.8) started.push(d.S.flush());
      }
      await sleep(Math.floor(rnd() * 100));
      if (rnd() < killEvery) {
        // Killed with requests in flight; back on the same data a little later.
        kills++;
        server.proc.kill("SIGKILL");
        await new Promise((r) => (server.proc.exitCode !== null || server.proc.signalCode ? r() : server.proc.once("exit", r)));
        await sleep(Math.floor(rnd() * 300));
        server = await startServer({ dataDir });
        proxy.upstream = server.origin;
      }
      await Promise.all(started);
    }
    proxy.faults = false;

    // Quiet network: every device uploads what it still has and takes the others' changes, until
    // a pass in which no device uploaded and the server's document did not move. A device's own
    // upload scheduled by its last edit can land in a pass after the others pulled: that pass
    // does not count.
    const problems = [];
    const stamp = async () => {
      const r = await devices[0].C.pull();
      return r.ok ? r.updatedAt : NaN; // a failed look never counts as "did not move"
    };
    for (let pass = 0; pass < 12; pass++) {
      const before = await stamp();
      let busy = false;
      for (const d of devices) {
        let r = await d.S.flush();
        for (let i = 0; i < 200 && r.reason === "busy"; i++) {
          await sleep(20);
          r = await d.S.flush();
        }
        if (!r.ok || r.reason !== "clean") busy = true;
      }
      if (!busy && (await stamp()) === before) break;
    }
    const serverDoc = (await devices[0].C.pull()).data || {};
    const serverTodos = new Map((serverDoc.todos || []).map((t) => [t.id, t.title]));
    const lost = { records: 0, edits: 0, deletions: 0 };
    for (const [id, title] of want) {
      if (title === null) {
        if (serverTodos.has(id)) lost.deletions++;
      } else if (!serverTodos.has(id)) lost.records++;
      else if (serverTodos.get(id) !== title) lost.edits++;
    }
    for (const d of devices) {
      const mine = JSON.stringify(d.S.field("todos"));
      if (mine !== JSON.stringify(serverDoc.todos || [])) {
        const here = new Set(d.S.field("todos").map((t) => t.id));
        const there = new Set(serverTodos.keys());
        const only = (a, b) => [...a].filter((id) => !b.has(id)).join(",");
        problems.push(`device ${d.name} differs from the server (only here: ${only(here, there)}; only there: ${only(there, here)}; ` +
          `state ${JSON.stringify(d.S.syncState())})`);
      }
      if (d.S.syncState().pending || d.S.unsyncedCount()) problems.push(`device ${d.name} still has unsynced changes`);
    }
    const ok = !lost.records && !lost.edits && !lost.deletions && !problems.length;
    const result = { seed, ok, lost, records: want.size, faults: { ...proxy.counts }, kills, problems };
    log(result);
    return result;
  } finally {
    for (const d of devices) d.page.close();
    await proxy.close();
    await server.stop();
  }
}

module.exports = { runSeed };
