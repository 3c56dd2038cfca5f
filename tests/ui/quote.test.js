"use strict";
// The daily quote in the real page: the first frame, switching with its daily-limit notice,
// likes and comments keyed by the sentence's text, and the rules behind them.
const test = require("node:test");
const assert = require("node:assert");
const { createAppPage } = require("./harness");

const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();
const plain = (x) => JSON.parse(JSON.stringify(x)); // objects of the page's realm
const flush = async (page, ms = 0) => {
  for (let i = 0; i < 5; i++) await page.clock.tickAsync(ms / 5);
};

async function open({ storage = {}, cloud } = {}) {
  const page = await createAppPage({ now: NOW, storage });
  const w = page.window;
  if (cloud) Object.assign(w.QM_CLOUD, { isConfigured: () => true }, cloud);
  w.QM_SHELL.go("quote");
  await flush(page, 10);
  const $ = (s) => w.document.querySelector(s);
  const click = async (sel) => {
    $(sel).dispatchEvent(new w.MouseEvent("click", { bubbles: true }));
    await flush(page, 700);
  };
  return { page, w, $, click, text: () => $(".qt-text") && $(".qt-text").textContent, toast: () => $("#toast").textContent };
}

test("rules: pick of the day, author line, picture source, likes taking over the initial count", async () => {
  const { w } = await open();
  const R = w.QM_QUOTE_RULES;
  assert.strictEqual(R.dailyPick("2026-03-04").text, R.dailyPick("2026-03-04").text);
  assert.ok(R.BUILTIN.every((q, i) => q.likes === [28, 35, 52, 46, 41, 33, 38, 24, 44, 30, 27, 36][i]));
  for (const [q, want] of [
    [{ text: "知行合一。", author: "王阳明" }, "—— 王阳明"],
    [{ text: "知行合一。—— 王阳明  ", author: "王阳明" }, ""],
    [{ text: "知行合一。", author: "  " }, ""],
  ]) assert.strictEqual(R.authorLine(q), want, JSON.stringify(q));
  const server = (p) => "http://srv" + p;
  for (const [image, want] of [
    ["", R.DEFAULT_PICTURE],
    ["HTTPS://x.test/a.jpg", "HTTPS://x.test/a.jpg"],
    ["./assets/images/a.jpg", "assets/images/a.jpg"],
    ["/assets/a.jpg", "assets/a.jpg"],
    ["/uploads/q.jpg", "http://srv/uploads/q.jpg"],
    ["javascript:alert(1)", "http://srvjavascript:alert(1)"],
  ]) assert.strictEqual(R.pictureSrc(image, server), want, image);
  assert.strictEqual(R.pictureSrc("/uploads/q.jpg", () => ""), R.DEFAULT_PICTURE);
  const built = R.BUILTIN[1];
  assert.deepStrictEqual(plain(R.likeInfo(built, {}, {})), { liked: false, count: 35 });
  assert.deepStrictEqual(plain(R.likeInfo(built, { [built.text]: 1 }, { [built.text]: true })), { liked: true, count: 1 });
  assert.deepStrictEqual(plain(R.likeInfo(built, { [built.text]: "x" }, { [built.text]: "yes" })), { liked: false, count: 35 });
  // The local pick never gives the current sentence while another is left.
  const pool = R.pool([{ id: "u", text: "我的句子", author: "" }, { text: " " }, null]);
  assert.strictEqual(pool.length, 13);
  assert.strictEqual(pool[12].author, "匿名");
  for (const r of [0, 0.5, 0.999]) {
    const seen = new Set(pool.map((q) => q.text));
    assert.notStrictEqual(R.localPick(pool, seen, pool[3].text, () => r).text, pool[3].text);
  }
  assert.strictEqual(R.localPick([pool[0]], new Set([pool[0].text]), pool[0].text).text, pool[0].text);
  assert.strictEqual(R.deleteBody("一".repeat(31)), "确定要删除这条投稿吗？\n「" + "一".repeat(30) + "…」");
});

test("offline first entry: the sentence of the day is shown and cached; the next entry draws it at once", async () => {
  const a = await open();
  const want = a.w.QM_QUOTE_RULES.dailyPick("2026-03-04").text;
  assert.strictEqual(a.text(), want);
  const cached = a.page.storageSnapshot().qimu_last_quote;
  assert.strictEqual(JSON.parse(cached).text, want);
  const b = await open({ storage: { qimu_last_quote: JSON.stringify({ text: "缓存的<b>句子</b>", author: "我" }) } });
  assert.strictEqual(b.text(), "缓存的<b>句子</b>"); // markup stays literal
  assert.strictEqual(b.$(".qt-text b"), null);
  const c = await open({ storage: { qimu_last_quote: "{not json" } });
  assert.strictEqual(c.text(), want);
});

test("switching: the server's sentence, a repeat replaced locally, the limit notice once per visit", async () => {
  const answers = [
    { ok: true, quote: { text: "服务器的一句", author: "甲", image: "/q/1.jpg" } },
    { ok: true, quote: { text: "服务器的一句", author: "甲" } }, // the one already shown
    { ok: true, limited: true, limit: 0 },
    { ok: true, limited: true, limit: 10 },
    new Error("offline"),
  ];
  const v = await open({
    cloud: {
      getTodayQuote: async () => ({ ok: false }),
      randomQuote: async () => {
        const a = answers.shift();
        if (a instanceof Error) throw a;
        return a;
      },
    },
  });
  await v.click(".qt-switch");
  assert.strictEqual(v.text(), "服务器的一句");
  await v.click(".qt-switch");
  assert.notStrictEqual(v.text(), "服务器的一句");
  v.w.document.querySelector("#toast").textContent = "";
  await v.click(".qt-switch");
  assert.strictEqual(v.toast(), "今日在线换句已用完（每天 10 次），先送你一句精选");
  v.w.document.querySelector("#toast").textContent = "";
  await v.click(".qt-switch");
  assert.strictEqual(v.toast(), "", "the notice comes once per visit");
  const before = v.text();
  await v.click(".qt-switch");
  assert.ok(v.text() && v.text() !== before, "a failed request still switches");
  assert.deepStrictEqual(v.page.errors, []);
});

test("likes and comments are keyed by the sentence's text, not by its author", async () => {
  const v = await open({ storage: { qimu_last_quote: JSON.stringify({ text: "第一句", author: "同一人" }) } });
  await v.click(".qt-like");
  const input = v.$(".qt-input");
  input.value = "写得好";
  input.dispatchEvent(new v.w.KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  await flush(v.page, 10);
  assert.strictEqual(v.$(".qt-like").textContent.replace(/\s+/g, ""), "已赞1");
  assert.match(v.$(".qt-comments").textContent, /写得好\s*今天 10:00/);
  assert.strictEqual(v.$(".qt-input").value, "");
  // A second sentence by the same author starts with nothing.
  v.w.localStorage.setItem("qimu_last_quote", JSON.stringify({ text: "第二句", author: "同一人" }));
  v.w.QM_SHELL.go("todo");
  v.w.QM_SHELL.go("quote");
  await flush(v.page, 10);
  assert.strictEqual(v.$(".qt-like").textContent.replace(/\s+/g, ""), "点赞0");
  assert.strictEqual(v.$(".qt-comments"), null);
  assert.deepStrictEqual(plain(Object.keys(v.w.QM_STORE.field("quoteComments"))), ["第一句"]);
});

test("contributions: a new one, deleted into the trash; an empty sentence keeps the editor open", async () => {
  const v = await open();
  const modal = () => v.w.document.querySelector(".qt-editor");
  v.w.QM_QUOTE_DIALOGS.editor();
  modal().querySelector("[data-act=ok]").click();
  assert.strictEqual(v.toast(), "请写下你的句子");
  assert.ok(modal());
  modal().querySelector(".qt-f-text").value = "  我的<i>句子</i> ";
  modal().querySelector("[data-act=ok]").click();
  await flush(v.page, 10);
  assert.strictEqual(v.toast(), "投稿成功，已加入「换一句」随机池");
  assert.match(v.$(".qt-mine").textContent, /“我的<i>句子<\/i>” —— 匿名/);
  const [mine] = v.w.QM_STORE.field("userQuotes");
  assert.ok(await Promise.all([v.w.QM_QUOTE_DIALOGS.remove(mine), (async () => {
    await flush(v.page, 10);
    v.w.document.querySelector(".modal-confirm [data-act=ok]").click();
  })()]).then(([ok]) => ok));
  assert.deepStrictEqual(plain(v.w.QM_STORE.field("userQuotes")), []);
  assert.strictEqual(v.w.QM_STORE.field("trash")[0].kind, "quote");
  assert.strictEqual(v.toast(), "已删除这条投稿");
});

test("long lists are drawn fifty at a time", async () => {
  const userQuotes = Array.from({ length: 55 }, (_, i) => ({ id: "q" + i, text: "句子 " + i, author: "" }));
  const v = await open({ storage: { qimu_payload_v1: JSON.stringify({ userQuotes }) } });
  assert.strictEqual(v.w.document.querySelectorAll(".qt-mine li").length, 50);
  assert.strictEqual(v.$("[data-act=more-mine]").textContent, "显示更多（还有 5 条）");
  await v.click("[data-act=more-mine]");
  assert.strictEqual(v.w.document.querySelectorAll(".qt-mine li").length, 55);
  assert.strictEqual(v.$("[data-act=more-mine]"), null);
});
