"use strict";
// Task list timings in Chromium with 10 000 tasks in the store: mount, re-render after a quick add
// and after a completion (each with its one store commit), the list's own redraw after a commit,
// and one search keystroke.
// Usage: node bench/todo/bench.js [tasks=10000] [rounds=25]
const { serveUi, launchBrowser } = require("../../tests/support/browser");
const { openSeeded, sampler, timeSubscriber } = require("../lib/page-bench");

const COUNT = Number(process.argv[2]) || 10000;
const ROUNDS = Number(process.argv[3]) || 25;

function payload(n) {
  const words = ["周报", "开会", "买菜", "体检", "读书", "交房租", "复盘", "设计评审", "写代码", "跑步"];
  const tags = ["", "", "工作", "生活", "学习", "工作·周会"];
  const day = (i) => {
    const d = new Date(Date.now() + ((i % 120) - 60) * 86400000);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  };
  const todos = [];
  for (let i = 0; i < n; i++) {
    todos.push({
      id: "b" + i.toString(36), title: `${words[i % words.length]} ${i}`, done: i % 4 === 0,
      date: i % 3 ? day(i) : "", time: i % 5 === 0 && i % 3 ? "09:30" : "", tag: tags[i % tags.length],
      note: i % 7 ? "" : "备注 " + i, q: i % 6 < 4 ? (i % 6) + 1 : undefined, created: 1700000000000 + i * 1000,
      ...(i % 4 === 0 ? { doneAt: 1700000000000 + i * 2000 } : {}),
    });
  }
  return { todos, mine: { todoTags: ["工作", "生活", "学习", "工作·周会"], projectStyles: { "工作·周会": { parent: "工作" } } } };
}

(async () => {
  const ui = await serveUi();
  const browser = await launchBrowser();
  try {
    const page = await openSeeded(browser, ui, { qimu_settings_v1: { soundDone: false }, qimu_payload_v1: payload(COUNT) });
    await page.waitForSelector(".todo-card");

    // Each measurement: the synchronous work plus the style and layout it forces.
    const { run, print } = sampler(page, ROUNDS);

    await run("mount (QM_SHELL.go todo)", () => {
      const t0 = performance.now();
      window.QM_SHELL.go("todo");
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("mount, title sort (Chinese collation)", () => {
      window.QM_MODULES.todo.state.sort = "title";
      const t0 = performance.now();
      window.QM_SHELL.go("todo");
      void document.body.offsetHeight;
      const ms = performance.now() - t0;
      window.QM_MODULES.todo.state.sort = "manual";
      return ms;
    });
    await run("quick add (parse + commit + re-render)", () => {
      const input = document.getElementById("q-add");
      input.value = "明天下午3点开会 " + Math.random().toString(36).slice(2, 6);
      const t0 = performance.now();
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("completion (toggle + commit + re-render)", () => {
      const btn = document.querySelector(".todo-list .todo-check");
      const t0 = performance.now();
      btn.click();
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    // The store's share of the two commits above: the same commit with the task list unmounted.
    await run("baseline: store commit alone (list unmounted)", () => {
      const list = window.QM_STORE.field("todos");
      const next = list.map((t, i) => (i === 3 ? { ...t, note: Math.random().toString(36) } : t));
      // An empty stand-in module takes the work area, so the task list is left.
      window.QM_MODULES.benchBlank = window.QM_MODULES.benchBlank || { mount() {} };
      window.QM_SHELL.go("benchBlank");
      const t0 = performance.now();
      window.QM_ACTIONS.commit({ todos: next });
      const ms = performance.now() - t0;
      window.QM_SHELL.go("todo");
      return ms;
    });
    // The list's own share of a commit: its store subscriber alone, timed from inside.
    await timeSubscriber(page, "todo");
    await run("redraw after a commit (the list's subscriber)", () => {
      const list = window.QM_STORE.field("todos");
      const next = list.map((t, i) => (i === 5 ? { ...t, note: Math.random().toString(36) } : t));
      window.QM_ACTIONS.commit({ todos: next });
      return window.__redrawMs;
    });
    await page.evaluate(() => document.querySelector("[data-act='search']").click());
    await run("search keystroke (filter + re-render)", () => {
      const box = document.querySelector(".todo-search-input");
      box.value = box.value.length > 2 ? "周" : box.value + "报1";
      const t0 = performance.now();
      box.dispatchEvent(new Event("input", { bubbles: true }));
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    const size = await page.evaluate(() => [window.QM_STORE.field("todos").length, (localStorage.getItem("qimu_payload_v1") || "").length]);
    console.log(`tasks in store: ${size[0]}, stored payload: ${(size[1] / 1e6).toFixed(2)} M characters, rounds: ${ROUNDS}`);
    print(46);
  } finally {
    await browser.close();
    await ui.close();
  }
})();
