"use strict";
// An in-test stand-in for the cloud session's sync calls (pull, push, isConfigured, status,
// inviteCodeFor, api) over one in-memory server document per account, with the result shapes of
// the real session. Answers can be held and delivered one by one to interleave edits with
// requests in flight. Also what the sync tests share: the data layer's scripts and a seeded
// generator.
const { createPage, REGISTRY } = require("./harness");

// The wire contract: the session sends exactly these fields.
const WIRE_FIELDS = [
  "todos", "themeLines", "trace", "memos", "invite", "goals", "quoteLikes", "quoteLiked",
  "quoteComments", "userQuotes", "quoteHistory", "filter", "tlFilter", "fission", "community",
  "mine", "tabbarConfig", "theme", "memberInfo", "countdowns", "courses", "pomodoro",
  "birthdays", "trash",
];

// The data layer in load order (the write actions restore bin entries into the fields the modules declare).
const DATA_SCRIPTS = [...REGISTRY, "data/fields.js", "data/merge.js", "data/mirror.js", "data/store.js", "data/actions.js", "data/actions/", "data/endpoints.js"];

/** A small seeded generator (mulberry32): the same seed gives the same run of choices. */
function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const clone = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

function createServer(doc = null, updatedAt = doc ? 1000 : 0) {
  const server = {
    doc: clone(doc),
    updatedAt,
    pulls: 0,
    puts: [],
    hold: false, // when true, answers wait in `queue` until delivered
    queue: [],
    fail: { pull: null, push: null }, // the next call of that kind fails with this answer
    /** Stores a document as another device's push would. */
    write(data) {
      server.doc = clone(data);
      server.updatedAt += 1000;
      return server.updatedAt;
    },
    answer(kind, fn) {
      return new Promise((resolve) => {
        const run = () => resolve(fn());
        if (server.hold) server.queue.push({ kind, run });
        else queueMicrotask(run);
      });
    },
    deliver(i = 0) {
      const [job] = server.queue.splice(i, 1);
      job.run();
      return settle();
    },
    async deliverAll() {
      while (server.queue.length) await server.deliver();
    },
  };
  return server;
}

function failure(server, kind) {
  const f = server.fail[kind];
  server.fail[kind] = null;
  return f;
}

function createCloud(server, uid = "u1") {
  const cloud = {
    server,
    configured: true,
    uid,
    isConfigured: () => cloud.configured,
    status: () => ({ uid: cloud.uid, configured: cloud.configured }),
    inviteCodeFor: (id) => "QIMU-" + String(id).toUpperCase().padEnd(8, "X").slice(0, 8),
    claims: [],
    api: (method, path, body) => {
      cloud.claims.push({ method, path, body });
      return Promise.reject(new Error("offline"));
    },
    pull() {
      const s = cloud.server;
      s.pulls++;
      return s.answer("pull", () => failure(s, "pull") || {
        ok: true, data: s.doc === null ? null : clone(s.doc), updatedAt: s.updatedAt,
      });
    },
    push(state) {
      const s = cloud.server;
      const data = {};
      for (const f of WIRE_FIELDS) if (state[f] !== undefined) data[f] = clone(state[f]);
      return s.answer("push", () => {
        const f = failure(s, "push");
        if (f) return f;
        s.puts.push(data);
        return { ok: true, updatedAt: s.write(data) };
      });
    },
  };
  return cloud;
}

/** Lets every pending promise callback run. */
function settle() {
  return new Promise((resolve) => setImmediate(resolve));
}

const T0 = Date.UTC(2026, 2, 4, 2, 0, 0);

/**
 * A page with the data layer and a cloud double. Options: server, cloud (else one over server),
 * storage (a snapshot to restart from), now (fake clock start), ui (also load the UI kit).
 */
function createDevice(options = {}) {
  const cloud = options.cloud || (options.server ? createCloud(options.server) : null);
  const logged = [];
  const page = createPage({
    now: options.now ?? T0,
    storage: options.storage,
    quota: options.quota,
    setup(window) {
      if (cloud) window.QM_CLOUD = cloud;
      window.console.error = (...args) => logged.push(args);
      window.console.warn = (...args) => logged.push(args);
      if (options.setup) options.setup(window);
    },
    scripts: [...DATA_SCRIPTS, ...(options.ui ? ["kit/icons.js", "kit/ui/"] : [])],
  });
  const w = page.window;
  /** A key of local storage once the store's save that is due has been written. */
  const stored = (key) => {
    w.QM_MIRROR.flush();
    return w.localStorage.getItem(key);
  };
  return { page, cloud, logged, store: w.QM_STORE, actions: w.QM_ACTIONS, window: w, stored };
}

module.exports = { createServer, createCloud, createDevice, settle, clone, seeded, DATA_SCRIPTS, WIRE_FIELDS, T0 };
