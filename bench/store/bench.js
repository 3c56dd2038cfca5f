"use strict";
// Cost of one commit (the call itself, and the save it schedules: the whole payload serialised
// to local storage), of one pull-and-merge and of the three-way merge alone, with 1 000, 5 000
// and 20 000 realistic tasks; payload sizes.
//
//   node bench/store/bench.js [counts...]
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

// Evaluated in this realm, as the page evaluates it. Local storage is an in-memory map of
// strings: what a commit pays for is building and serialising the payload.
globalThis.window = globalThis;
const items = new Map();
globalThis.localStorage = {
  getItem: (k) => (items.has(k) ? items.get(k) : null),
  setItem: (k, v) => items.set(k, String(v)),
  removeItem: (k) => items.delete(k),
};
// The page's events: the mirror flushes its save when the page is hidden or left.
globalThis.addEventListener = () => {};
globalThis.document = { addEventListener() {}, visibilityState: "visible" };
let serverDoc = null;
let serverTs = 0;
globalThis.QM_CLOUD = {
  isConfigured: () => true,
  // The session parses the server's answer: a parse is part of every pull.
  pull: async () => ({ ok: true, data: JSON.parse(serverDoc), updatedAt: serverTs }),
  push: async () => ({ ok: true, updatedAt: ++serverTs }),
};
for (const f of ["fields.js", "merge.js", "mirror.js", "store.js", "actions.js"]) {
  vm.runInThisContext(fs.readFileSync(path.join(__dirname, "../../ui/data", f), "utf8"), { filename: f });
}
const { QM_STORE: store, QM_ACTIONS: actions, QM_MERGE: merge, QM_MIRROR: mirror } = window;

const { tasks } = require("./tasks");
let seed = 11;
const rand = (n) => ((seed = (seed * 1103515245 + 12345) % 2147483648) % n);
const pick = (list) => list[rand(list.length)];
const TITLES = ["周会纪要", "读书笔记：《人类简史》", "旅行清单", "装修预算"];
const NOTES = ["", "第一步整理数据，第二步写结论。", "地址：上海市浦东新区世纪大道 100 号 12 楼，联系人张经理"];

function time(fn, rounds) {
  for (let i = 0; i < 3; i++) fn(); // warm up
  const samples = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = process.hrtime.bigint();
    fn();
    samples.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  samples.sort((a, b) => a - b);
  return { median: samples[Math.floor(samples.length / 2)], p90: samples[Math.floor(samples.length * 0.9)] };
}

async function timeAsync(fn, rounds) {
  const samples = [];
  for (let i = 0; i < rounds + 2; i++) {
    const t0 = process.hrtime.bigint();
    await fn();
    if (i >= 2) samples.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  samples.sort((a, b) => a - b);
  return { median: samples[Math.floor(samples.length / 2)], p90: samples[Math.floor(samples.length * 0.9)] };
}

const ms = (r) => `${r.median.toFixed(2)} ms (p90 ${r.p90.toFixed(2)})`;
const kib = (n) => `${(n / 1024).toFixed(0)} KiB`;

async function run(count) {
  await store.reset();
  const todos = tasks(count);
  const memos = Array.from({ length: Math.round(count / 10) }, (_, i) => ({ id: "m" + i, title: pick(TITLES), body: pick(NOTES), created: i }));
  serverDoc = JSON.stringify({ ...store.defaults(), todos, memos });
  serverTs = 1000;
  await store.hydrate({ force: true });
  mirror.flush();
  const json = localStorage.getItem("qimu_payload_v1");
  const utf8 = Buffer.byteLength(json);
  // WebKit counts 2 bytes a character once a string holds anything outside Latin-1.
  const webkit = json.length * 2;

  const target = todos[Math.floor(count / 2)].id;
  let flip = 0;
  const commit = time(() => actions.updateTodo(target, { note: "改动 " + flip++ }), 30);
  const save = time(() => {
    actions.updateTodo(target, { note: "改动 " + flip++ });
    mirror.flush();
  }, 30);
  const storeCommit = time(() => store.commit({ filter: "f" + flip++ }, { sync: false }), 30);

  // Another device added a task and completed one; this device has its own edit pending.
  const remote = JSON.parse(serverDoc);
  remote.todos = [...tasks(1, count), ...remote.todos];
  remote.todos[10] = { ...remote.todos[10], done: true, doneAt: 1 };
  const remoteDoc = JSON.stringify(remote);
  const pullMerge = await timeAsync(async () => {
    actions.updateTodo(target, { note: "本机 " + flip++ }); // dirty, with its merge base
    serverDoc = remoteDoc;
    serverTs += 1000;
    await store.hydrate({ force: true });
  }, 15);
  const base = JSON.parse(serverDoc).todos;
  const local = base.map((t, i) => (i === 5 ? { ...t, note: "本机" } : t));
  const server = JSON.parse(remoteDoc).todos;
  const mergeOnly = time(() => merge.merge3(base, local, server), 15);
  mirror.flush();
  const baseJson = localStorage.getItem("qimu_sync_base_v1") || "";
  console.log(
    `${String(count).padStart(6)} tasks | payload ${kib(utf8)} UTF-8, ${kib(webkit)} in WebKit's count` +
      ` (+ merge base ${kib(baseJson.length * 2)}) | updateTodo ${ms(commit)}, with its save ${ms(save)} | store.commit ${ms(storeCommit)}` +
      ` | pull+merge ${ms(pullMerge)} | merge3 alone ${ms(mergeOnly)}`,
  );
}

(async () => {
  const counts = process.argv.slice(2).map(Number).filter(Boolean);
  for (const n of counts.length ? counts : [1000, 5000, 20000]) await run(n);
  process.exit(0);
})();
