"use strict";
// Notes timings in Chromium: with 2 000 notes in the store, mounting the module, one search
// keystroke and opening a note from the list; then typing into a 100 KB note, timed per input
// event (the editing engine's insertion, our input handler with its word count, and the layout).
// Usage: node bench/memo/bench.js [notes=2000] [rounds=25] [noteKB=100]
// (a note of noteKB kilobytes, counting two bytes a character as local storage does)
const { serveUi, launchBrowser } = require("../../tests/support/browser");
const { openSeeded, sampler } = require("../lib/page-bench");

const COUNT = Number(process.argv[2]) || 2000;
const ROUNDS = Number(process.argv[3]) || 25;
const NOTE_KB = Number(process.argv[4]) || 100;

function payload(n) {
  const words = ["周会纪要", "读书笔记", "购物清单", "旅行计划", "项目复盘", "灵感", "菜谱", "学习 Rust", "年度目标", "会议"];
  const memos = [];
  for (let i = 0; i < n; i++) {
    const body = Array.from({ length: 1 + (i % 6) }, (_, k) => `第 ${k + 1} 行：${words[(i + k) % words.length]}的内容 ${i}`).join("\n");
    memos.push({
      id: "n" + i.toString(36), title: `${words[i % words.length]} ${i}`, body, created: 1700000000000 + i * 60000,
      ...(i % 3 ? { updated: 1700000000000 + i * 90000 } : {}), ...(i % 97 === 0 ? { pinned: true } : {}),
    });
  }
  // One long note for the typing measurement.
  const line = "这是一段用来测量输入速度的长文本，包含中文和 English words 混排。";
  const lines = [];
  for (let size = 0; size < NOTE_KB * 1024; size += line.length * 2) lines.push(line);
  memos.push({ id: "long", title: "长笔记", body: lines.join("\n"), created: 1600000000000 });
  const meta = {};
  for (let i = 0; i < n; i += 2) meta["n" + i.toString(36)] = { cat: i % 4 ? "c_my" : "c_today" };
  return { memos, meta };
}

(async () => {
  const ui = await serveUi();
  const browser = await launchBrowser();
  try {
    const { memos, meta } = payload(COUNT);
    const page = await openSeeded(browser, ui, { qimu_payload_v1: { memos }, qimu_note_meta: meta });
    await page.waitForSelector(".todo-list");

    const { run, print } = sampler(page, ROUNDS);

    // Each measurement: the synchronous work plus the style and layout it forces.
    await run("mount (QM_SHELL.go memo)", () => {
      window.QM_SHELL.go("todo");
      const t0 = performance.now();
      window.QM_SHELL.go("memo");
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("open a note (click a card)", () => {
      const cards = document.querySelectorAll(".memo-card-open");
      const card = cards[1 + Math.floor(Math.random() * Math.min(cards.length - 1, 200))];
      const t0 = performance.now();
      card.click();
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await page.evaluate(() => document.querySelector("[data-act='search']").click());
    await run("search keystroke (filter + list)", () => {
      const box = document.querySelector(".memo-search-input");
      box.value = box.value.length > 2 ? "会" : box.value + "议1";
      const t0 = performance.now();
      box.dispatchEvent(new Event("input", { bubbles: true }));
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("search keystroke, every note matches", () => {
      const box = document.querySelector(".memo-search-input");
      box.value = box.value === "行" ? "内容" : "行";
      const t0 = performance.now();
      box.dispatchEvent(new Event("input", { bubbles: true }));
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    // The long note, found by its title.
    await page.evaluate(() => {
      const box = document.querySelector(".memo-search-input");
      box.value = "长笔记";
      box.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await run(`open the ${NOTE_KB} KB note`, () => {
      window.QM_SHELL.go("todo"); // the list's other note would be opened at mount
      window.QM_SHELL.go("memo");
      document.querySelector("[data-act='search']").click();
      const box = document.querySelector(".memo-search-input");
      box.value = "长笔记";
      box.dispatchEvent(new Event("input", { bubbles: true }));
      const long = document.querySelector(".memo-card[data-id='long'] .memo-card-open");
      if (!long) throw new Error("the long note is not in the list");
      const t0 = performance.now();
      long.click();
      void document.body.offsetHeight;
      return performance.now() - t0;
    }, undefined, 10);
    await page.evaluate(() => {
      const body = document.querySelector(".memo-body");
      body.focus();
      const r = document.createRange();
      r.selectNodeContents(body.children[Math.floor(body.children.length / 2)]);
      r.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
    });
    await run(`typing in the ${NOTE_KB} KB note (one input event)`, () => {
      const t0 = performance.now();
      document.execCommand("insertText", false, "字");
      void document.body.offsetHeight;
      return performance.now() - t0;
    }, undefined, ROUNDS * 4);
    await run("…of which our input handler with the word count", () => {
      const body = document.querySelector(".memo-body");
      const t0 = performance.now();
      body.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertText", data: "字" }));
      return performance.now() - t0;
    }, undefined, ROUNDS * 4);
    await run(`save of the ${NOTE_KB} KB note (projection, markup, commit)`, async () => {
      document.execCommand("insertText", false, "存");
      const body = document.querySelector(".memo-body");
      const t0 = performance.now();
      body.dispatchEvent(new FocusEvent("focusout", { bubbles: true }));
      return performance.now() - t0;
    }, undefined, 10);

    const size = await page.evaluate(() => [
      window.QM_STORE.field("memos").length, window.QM_STORE.field("memos").find((m) => m.id === "long").body.length,
    ]);
    console.log(`notes in store: ${size[0]}, long note: ${(size[1] * 2 / 1024).toFixed(0)} KB (${size[1]} characters), rounds: ${ROUNDS}`);
    print(54);
  } finally {
    await browser.close();
    await ui.close();
  }
})();
