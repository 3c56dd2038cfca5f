"use strict";
// Round trips of the cloud session's sync calls as the page makes them: QM_CLOUD.push (serialise
// the 24 fields, PUT /sync/doc) and QM_CLOUD.pull (GET /sync/doc, parse), one after another,
// against a real qimu-server on loopback, with documents of about 100 KB and 1 MB.
//
//   node bench/cloud/bench.js [rounds]        (default 100 rounds per call and size)
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");
const { startServer } = require("../../tests/support/server");

const rounds = Number(process.argv[2]) || 100;

function loadCloud(apiBase) {
  const items = new Map([["qimu_api_base", apiBase]]);
  globalThis.window = globalThis;
  globalThis.localStorage = {
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => items.set(k, String(v)),
    removeItem: (k) => items.delete(k),
  };
  const ui = path.join(__dirname, "../../ui");
  const scripts = [...fs.readFileSync(path.join(ui, "index.html"), "utf8").matchAll(/<script\b[^>]*\bsrc="([^"]+)"/g)]
    .map((m) => m[1]).filter((f) => ["lib/values.js", "lib/local.js", "data/fields.js"].includes(f) || f.startsWith("data/cloud/"));
  for (const name of scripts) {
    const file = path.join(ui, name);
    vm.runInThisContext(fs.readFileSync(file, "utf8"), { filename: file });
  }
  return globalThis.QM_CLOUD;
}

/** A payload of realistic tasks, about `bytes` long as JSON. */
function payload(bytes) {
  const todos = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const t = {
      id: (1700000000000 + i * 997).toString(36) + "abcd", title: "复盘 Q3 数据并整理结论 #" + i,
      done: i % 3 === 0, date: "2026-03-1" + (i % 10), time: "14:30", tag: "工作",
      note: "第一步整理数据，第二步写结论，第三步发给组长确认。", created: 1700000000000 + i * 60000,
    };
    size += JSON.stringify(t).length + 1;
    todos.push(t);
  }
  return { todos, memos: [], filter: "all", tlFilter: "active", mine: { nickname: "测试" } };
}

function stats(samples) {
  samples.sort((a, b) => a - b);
  const at = (q) => samples[Math.min(samples.length - 1, Math.floor(samples.length * q))];
  return `p50 ${at(0.5).toFixed(2)} ms  p99 ${at(0.99).toFixed(2)} ms  max ${samples.at(-1).toFixed(2)} ms`;
}

async function measure(fn) {
  for (let i = 0; i < 3; i++) await fn(); // warm up
  const samples = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = process.hrtime.bigint();
    const r = await fn();
    samples.push(Number(process.hrtime.bigint() - t0) / 1e6);
    if (!r.ok) throw new Error(r.error || r.reason);
  }
  return stats(samples);
}

(async () => {
  const server = await startServer({ devSms: false });
  try {
    const C = loadCloud(server.apiBase);
    const st = await C.init();
    if (!st.enabled) throw new Error(st.error);
    for (const bytes of [100e3, 1e6]) {
      const doc = payload(bytes);
      const label = `${(JSON.stringify(doc).length / 1024).toFixed(0)} KiB`;
      console.log(`push ${label}: ${await measure(() => C.push(doc, Date.now()))}`);
      console.log(`pull ${label}: ${await measure(() => C.pull())}`);
    }
  } finally {
    await server.stop();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
