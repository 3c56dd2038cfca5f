"use strict";
// Priority matrix timings in Chromium with 10 000 tasks in the store: mount, a quick add and a
// completion (each with its one store commit and the redraw), and a filter change (saved
// preference and redraw); then the store's commit alone and the matrix's own redraw after a
// commit, which together make up a quick add or a completion. Each measurement is the synchronous
// work plus the style and layout it forces, as wall-clock time and as the CPU time of the page's
// main thread (Chromium's ThreadTime metric, less an empty call's), which a busy shared machine
// inflates far less than the wall clock.
// Usage: node bench/matrix/bench.js [tasks=10000] [rounds=25]
const { serveUi, launchBrowser } = require("../../tests/support/browser");
const { openSeeded, cpuSampler, timeSubscriber } = require("../lib/page-bench");

const COUNT = Number(process.argv[2]) || 10000;
const ROUNDS = Number(process.argv[3]) || 25;

function payload(n) {
  const words = ["周报", "开会", "买菜", "体检", "读书", "交房租", "复盘", "设计评审", "写代码", "跑步"];
  const tags = ["", "", "工作", "生活", "学习"];
  const day = (i) => {
    const d = new Date(Date.now() + ((i % 60) - 20) * 86400000);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  };
  const todos = [];
  for (let i = 0; i < n; i++) {
    todos.push({
      id: "b" + i.toString(36), title: `${words[i % words.length]} ${i}`, done: i % 4 === 0,
      date: i % 3 ? day(i) : "", time: i % 2 && i % 3 ? String(8 + (i % 12)).padStart(2, "0") + ":30" : "", tag: tags[i % tags.length],
      note: "", q: i % 5 < 2 ? (i % 4) + 1 : undefined, created: 1700000000000 + i * 1000,
      ...(i % 4 === 0 ? { doneAt: 1700000000000 + i * 2000 } : {}),
    });
  }
  return { todos, mine: { todoTags: ["工作", "生活", "学习"] } };
}

(async () => {
  const ui = await serveUi();
  const browser = await launchBrowser();
  try {
    const page = await openSeeded(browser, ui, { qimu_settings_v1: { soundDone: false }, qimu_payload_v1: payload(COUNT) });
    await page.waitForFunction(() => window.QM_SHELL && window.QM_MODULES.matrix);
    await page.evaluate(() => window.QM_SHELL.go("matrix"));
    await page.waitForSelector(".mx-row");

    const { run, print } = await cpuSampler(page, ROUNDS);

    await run("mount (QM_SHELL.go matrix)", () => {
      const t0 = performance.now();
      window.QM_SHELL.go("matrix");
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("quick add (parse + commit + redraw)", () => {
      const input = document.querySelector(".mx-input");
      const t0 = performance.now();
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
      void document.body.offsetHeight;
      return performance.now() - t0;
    }, () => {
      document.querySelector(".mx-input").value = "明天下午3点开会 " + Math.random().toString(36).slice(2, 6);
    });
    await run("completion (toggle + commit + redraw)", () => {
      const btn = document.querySelector(".mx-quad[data-q='4'] .mx-check");
      const t0 = performance.now();
      btn.click();
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    // A filter change through the range menu: open it, pick the next range (saved, redrawn).
    await run("filter change (range menu pick + save + redraw)", () => {
      const rows = [...document.querySelectorAll(".dropdown-menu .dd-item")];
      const next = rows[(rows.findIndex((r) => r.classList.contains("active")) + 1) % rows.length];
      const t0 = performance.now();
      next.click();
      void document.body.offsetHeight;
      return performance.now() - t0;
    }, () => document.querySelector("[data-act='range']").click());
    // Back to the whole range, so that the measurements below redraw full cards.
    await page.evaluate(() => {
      window.QM_MATRIX_PREFS.save({ ...window.QM_MATRIX_PREFS.load(), range: "全部" });
      window.QM_SHELL.go("matrix");
    });
    // The store's share of the two commits above: the same commit with the matrix unmounted.
    await run("baseline: store commit alone (matrix unmounted)", () => {
      const t0 = performance.now();
      window.QM_ACTIONS.commit({ todos: window.__next });
      return performance.now() - t0;
    }, () => {
      window.QM_MODULES.benchBlank = window.QM_MODULES.benchBlank || { mount() {} };
      window.QM_SHELL.go("benchBlank");
      const list = window.QM_STORE.field("todos");
      window.__next = list.map((t, i) => (i === 3 ? { ...t, note: Math.random().toString(36) } : t));
    });
    // The matrix's own share of a commit: its store subscriber alone, timed from inside.
    await timeSubscriber(page, "matrix");
    await run("redraw after a commit (the matrix's subscriber)", () => {
      const list = window.QM_STORE.field("todos");
      const next = list.map((t, i) => (i === 5 ? { ...t, note: Math.random().toString(36) } : t));
      window.QM_ACTIONS.commit({ todos: next });
      return window.__redrawMs;
    });
    const size = await page.evaluate(() => [window.QM_STORE.field("todos").length, document.querySelectorAll(".mx-row").length]);
    console.log(`tasks in store: ${size[0]}, rows in the page: ${size[1]}, rounds: ${ROUNDS}`);
    print(50);
  } finally {
    await browser.close();
    await ui.close();
  }
})();
