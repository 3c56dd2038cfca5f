"use strict";
// Calendar timings in Chromium with 10 000 dated tasks spread over two years around today (about
// 14 a day, half of them timed): mounting the month view, switching months, switching to the week
// view and back, and redrawing after one task is completed (its store commit included, and the
// calendar's own redraw alone). Each figure is the synchronous work plus the layout it forces, as
// wall-clock time and as the CPU time of the page's main thread (Chromium's ThreadTime metric,
// less the cost of an empty call): on a machine shared with other work the second is the steadier.
// Usage: node bench/calendar/bench.js [tasks=10000] [rounds=25]
const { serveUi, launchBrowser } = require("../../tests/support/browser");
const { openSeeded, cpuSampler, timeSubscriber } = require("../lib/page-bench");

const COUNT = Number(process.argv[2]) || 10000;
const ROUNDS = Number(process.argv[3]) || 25;

function payload(n) {
  const words = ["周报", "开会", "买菜", "体检", "读书", "交房租", "复盘", "设计评审", "写代码", "跑步"];
  const tags = ["", "工作", "生活", "学习"];
  const pad = (x) => String(x).padStart(2, "0");
  const day = (i) => {
    const d = new Date();
    d.setDate(d.getDate() - 365 + (i % 730));
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  };
  const todos = [];
  for (let i = 0; i < n; i++) {
    const timed = i % 2 === 0;
    todos.push({
      id: "c" + i.toString(36), title: `${words[i % words.length]} ${i}`, done: i % 5 === 0, date: day(i),
      time: timed ? `${pad(6 + (i % 15))}:${i % 3 ? "00" : "30"}` : "", endTime: timed && i % 4 === 0 ? `${pad(7 + (i % 15))}:15` : "",
      tag: tags[i % tags.length], created: 1700000000000 + i * 1000,
    });
  }
  return { todos, mine: { todoTags: ["工作", "生活", "学习"] } };
}

(async () => {
  const ui = await serveUi();
  const browser = await launchBrowser();
  try {
    const page = await openSeeded(browser, ui, { qimu_payload_v1: payload(COUNT), qimu_calendar_prefs: { colorMode: "tag" } });
    await page.waitForSelector("#main-content .main-body > *");

    const { run, print } = await cpuSampler(page, ROUNDS);

    await run("mount, month view (QM_SHELL.go calendar)", () => {
      const t0 = performance.now();
      window.QM_SHELL.go("calendar");
      void document.body.offsetHeight;
      return performance.now() - t0;
    }, () => {
      window.QM_MODULES.calendar.state.view = "month";
      window.QM_MODULES.benchBlank = window.QM_MODULES.benchBlank || { mount() {} };
      window.QM_SHELL.go("benchBlank"); // an empty stand-in module takes the work area
      void document.body.offsetHeight;
    });
    await run("month switch (next / previous in turn)", () => {
      window.__dir = window.__dir === "next" ? "prev" : "next";
      const button = document.querySelector(`.cal-head [data-act='${window.__dir}']`);
      const t0 = performance.now();
      button.click();
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    // Functions handed to the page carry no closure: each names its view itself.
    const showMonth = () => document.querySelector(".cal-head [data-view='month']").click();
    const showWeek = () => document.querySelector(".cal-head [data-view='week']").click();
    await run("switch month → week view", () => {
      const t0 = performance.now();
      document.querySelector(".cal-head [data-view='week']").click();
      void document.body.offsetHeight;
      return performance.now() - t0;
    }, showMonth);
    await run("switch week → month view", () => {
      const t0 = performance.now();
      document.querySelector(".cal-head [data-view='month']").click();
      void document.body.offsetHeight;
      return performance.now() - t0;
    }, showWeek);
    await page.evaluate(showWeek);
    await run("week switch (next / previous in turn)", () => {
      window.__dir = window.__dir === "next" ? "prev" : "next";
      const button = document.querySelector(`.cal-head [data-act='${window.__dir}']`);
      const t0 = performance.now();
      button.click();
      void document.body.offsetHeight;
      return performance.now() - t0;
    });

    // Completion of one task on screen: the write action's commit and the calendar's redraw (its
    // day grouping is rebuilt for the new stored list); and the commit alone, for comparison.
    await page.evaluate(showMonth);
    await run("completion (toggle + commit + redraw), month view", () => {
      const day = window.QM_MODULES.calendar.state.selected;
      const task = window.QM_STORE.field("todos").find((t) => t.date === day) || window.QM_STORE.field("todos")[0];
      const t0 = performance.now();
      window.QM_ACTIONS.toggleTodo(task.id);
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("baseline: the same commit alone (calendar left)", () => {
      const task = window.QM_STORE.field("todos")[0];
      const t0 = performance.now();
      window.QM_ACTIONS.toggleTodo(task.id);
      return performance.now() - t0;
    }, () => window.QM_SHELL.go("benchBlank"));
    // The calendar's own share: its store subscriber alone, timed from inside.
    await timeSubscriber(page, "calendar");
    await run("redraw after a completion (the calendar's subscriber)", () => {
      const day = window.QM_MODULES.calendar.state.selected;
      const task = window.QM_STORE.field("todos").find((t) => t.date === day) || window.QM_STORE.field("todos")[0];
      window.QM_ACTIONS.toggleTodo(task.id);
      return window.__redrawMs;
    });
    const perDay = await page.evaluate(() => {
      const index = window.QM_CAL_ITEMS.dayIndex(window.QM_STORE.field("todos"));
      return [window.QM_STORE.field("todos").length, index.size];
    });
    console.log(`tasks in store: ${perDay[0]} on ${perDay[1]} days, rounds: ${ROUNDS}`);
    print(56);
  } finally {
    await browser.close();
    await ui.close();
  }
})();
