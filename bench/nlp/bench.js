"use strict";
// Parses per second over a mixed corpus of 1 000 quick-add lines, and the time of adversarial
// inputs at growing sizes (should grow linearly).
//
//   node bench/nlp/bench.js
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

// Evaluated in this realm, as the page evaluates it: objects crossing realms would cost extra.
globalThis.window = globalThis;
vm.runInThisContext(fs.readFileSync(path.join(__dirname, "../../ui/lib/nlp.js"), "utf8"));
const { parse } = window.QM_NLP;

// Deterministic corpus: a date phrase, a time phrase, both or neither around everyday titles.
let seed = 42;
const rand = (n) => ((seed = (seed * 1103515245 + 12345) % 2147483648) % n);
const pick = (list) => list[rand(list.length)];
const DATES = ["", "", "明天", "后天", "今天", "大后天", "3天后", "12天后", "周五", "下周一", "星期三",
  "礼拜天", "5月20日", "12月25号", "4月31日"];
const TIMES = ["", "", "下午3点", "上午9点半", "晚上8点", "中午", "10:30", "15：00", "9点", "凌晨1点15分",
  "傍晚6时", "25:00"];
const TITLES = ["开会", "交周报", "和小王吃饭", "体检，记得空腹", "给妈妈打电话", "复盘 Q3 数据",
  "提交 v2.3 版本", "买牛奶、鸡蛋", "健身", "读《三体》第12章", "去银行办卡", "准备 PPT：预算部分"];
const corpus = [];
for (let i = 0; i < 1000; i++) {
  const parts = [pick(DATES), pick(TIMES), pick(TITLES)];
  if (rand(3) === 0) parts.reverse();
  corpus.push(parts.filter(Boolean).join(rand(2) ? " " : ""));
}

const now = new Date(2026, 2, 4, 10, 0, 30);
let found = 0;
for (let i = 0; i < 20; i++) for (const line of corpus) parse(line, now); // warm up
const rounds = 200;
const t0 = process.hrtime.bigint();
for (let r = 0; r < rounds; r++) for (const line of corpus) if (parse(line, now)) found++;
const secs = Number(process.hrtime.bigint() - t0) / 1e9;
console.log(`parse: ${Math.round((rounds * corpus.length) / secs).toLocaleString("en")} lines/s ` +
  `(${rounds} × ${corpus.length} lines, ${Math.round((found / rounds / corpus.length) * 100)}% with a phrase)`);

for (const [name, make] of [
  ["digits", (n) => "1".repeat(n)],
  ["hour words", (n) => "12点".repeat(n / 3)],
  ["date words", (n) => "明天".repeat(n / 2)],
  ["noon + spaces", (n) => ("中午" + " ".repeat(98)).repeat(n / 100)],
  ["digit + spaces", (n) => ("1" + " ".repeat(99)).repeat(n / 100)],
]) {
  const row = [];
  for (const n of [10000, 100000, 1000000]) {
    const text = make(n);
    const t = process.hrtime.bigint();
    parse(text, now);
    row.push(`${n / 1000}k: ${(Number(process.hrtime.bigint() - t) / 1e6).toFixed(1)} ms`);
  }
  console.log(`${name.padEnd(15)} ${row.join("  ")}`);
}
