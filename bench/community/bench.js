"use strict";
// Community views in Chromium with a heavy account: 10 000 tasks (a third overdue), 200 goals,
// 2 000 contributed sentences and 2 000 comments on one sentence, and a friend list of 500 from a
// stand-in session. Measured: mounting the message center and its redraw after a store change,
// mounting the daily quote and a like, mounting the friends page and one search keystroke (only
// the list redraws), and the store's commit alone for comparison (likes and task changes include
// it). Each timing includes the style and layout it forces.
// Usage: node bench/community/bench.js [rounds=15]
const { serveUi, launchBrowser } = require("../../tests/support/browser");
const { openSeeded, sampler } = require("../lib/page-bench");

const ROUNDS = Number(process.argv[2]) || 15;
const DAY = 86400000;

function payload(now) {
  const fmt = (t) => {
    const d = new Date(t);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  };
  const todos = [];
  for (let i = 0; i < 10000; i++) {
    todos.push({ id: "b" + i, title: "任务 " + i, done: i % 3 === 1, date: fmt(now + ((i % 60) - 20) * DAY), time: i % 4 ? "" : "09:30", created: i });
  }
  const goals = [];
  for (let g = 0; g < 200; g++) goals.push({ id: "g" + g, name: "习惯 " + g, checkins: g % 2 ? [fmt(now)] : [], created: 1 });
  const sentence = "千里之行，始于足下。";
  const userQuotes = [];
  for (let i = 0; i < 2000; i++) userQuotes.push({ id: "q" + i, text: "我的句子 " + i, author: i % 3 ? "我" : "", at: now - i });
  const comments = [];
  for (let i = 0; i < 2000; i++) comments.push({ id: "c" + i, text: "留言 " + i, at: now - i * 60000 });
  return { todos, goals, userQuotes, quoteComments: { [sentence]: comments }, sentence };
}

(async () => {
  const ui = await serveUi();
  const browser = await launchBrowser();
  try {
    const { sentence, ...data } = payload(Date.now());
    const page = await openSeeded(browser, ui, { qimu_payload_v1: data, qimu_last_quote: { text: sentence, author: "老子" } });
    await page.waitForFunction(() => window.QM_SHELL && window.QM_SHELL.getCurrent() === "todo");
    // A stand-in session answering 500 friends at once.
    await page.evaluate(() => {
      const friends = Array.from({ length: 500 }, (_, i) => ({ uid: "u" + i, nickname: "好友 " + i, shortId: String(10000000 + i) }));
      Object.assign(window.QM_CLOUD, { isConfigured: () => true, api: async () => ({ ok: true, friends, total: 500 }) });
    });

    const { run, print } = sampler(page, ROUNDS);
    const settle = () => new Promise((r) => setTimeout(r, 0));

    // The store's own commit of 10 000 tasks, with a module mounted that draws nothing on it, for comparison.
    await run("commit alone (feedback mounted)", () => {
      window.QM_SHELL.go("feedback");
      const t0 = performance.now();
      window.QM_ACTIONS.toggleTodo("b0");
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("messages: mount", async () => {
      window.QM_SHELL.go("todo");
      const t0 = performance.now();
      window.QM_SHELL.go("messages");
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("messages: redraw after a store change", () => {
      const t0 = performance.now();
      window.QM_ACTIONS.toggleTodo("b0");
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("quote: mount", () => {
      window.QM_SHELL.go("todo");
      const t0 = performance.now();
      window.QM_SHELL.go("quote");
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("quote: like", () => {
      const t0 = performance.now();
      document.querySelector(".qt-like").click();
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("friends: mount with 500 friends", async () => {
      window.QM_SHELL.go("todo");
      const t0 = performance.now();
      window.QM_SHELL.go("friends");
      while (!document.querySelector(".fr-card")) await new Promise((r) => setTimeout(r, 0));
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await settle();
    await run("friends: search keystroke", () => {
      const input = document.querySelector(".fr-search-input");
      input.value = input.value === "好友 1" ? "好友 2" : "好友 1";
      const t0 = performance.now();
      input.dispatchEvent(new Event("input", { bubbles: true }));
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    console.log(`rounds: ${ROUNDS}`);
    print(40);
  } finally {
    await browser.close();
    await ui.close();
  }
})();
