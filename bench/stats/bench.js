"use strict";
// Statistics, recycle bin and export timings in Chromium with a heavy account: 10 000 tasks,
// 500 focus sessions, 200 goals with a year of check-ins and 500 entries in the recycle bin.
// Measured: mounting the dashboard, switching to each tab and each period on every tab, the bin's
// mount and a restore, and the export page's mount, select-all, a keystroke and building the CSV
// text of 10 000 rows. Each timing includes the style and layout it forces.
// Usage: node bench/stats/bench.js [rounds=15]
const { serveUi, launchBrowser } = require("../../tests/support/browser");
const { openSeeded, sampler } = require("../lib/page-bench");

const ROUNDS = Number(process.argv[2]) || 15;
const DAY = 86400000;

function payload(now) {
  const fmt = (t) => {
    const d = new Date(t);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  };
  const words = ["周报", "开会", "买菜", "体检", "读书", "交房租", "复盘", "设计评审", "写代码", "跑步"];
  const todos = [];
  for (let i = 0; i < 10000; i++) {
    const date = i % 5 ? fmt(now - (i % 400) * DAY + 30 * DAY) : "";
    const done = i % 3 === 0;
    todos.push({
      id: "b" + i.toString(36), title: `${words[i % words.length]} ${i}`, done, date, time: i % 4 ? "" : "09:30",
      tag: ["", "工作", "生活"][i % 3], note: i % 7 ? "" : "备注 " + i, q: (i % 5) || undefined, created: now - i * 60000,
      ...(done && i % 2 ? { doneAt: now - (i % 380) * DAY } : {}),
    });
  }
  const sessions = [];
  for (let i = 0; i < 500; i++) {
    sessions.push({ id: "s" + i, type: i % 10 ? "focus" : "break", at: now - (500 - i) * 0.7 * DAY, min: 15 + (i % 40) });
  }
  const goals = [];
  for (let g = 0; g < 200; g++) {
    const checkins = [];
    for (let d = 0; d < 365; d++) if ((d + g) % 4) checkins.push(fmt(now - d * DAY));
    goals.push({ id: "g" + g, name: "习惯 " + g, emoji: ["🔥", "💧", "🏃", "📖"][g % 4], target: 30, checkins, created: 1 });
  }
  const kinds = ["todo", "memo", "goal", "countdown", "birthday", "themeLine", "course", "quote"];
  const trash = [];
  for (let i = 0; i < 500; i++) {
    const kind = kinds[i % kinds.length];
    trash.push({
      id: "e" + i, kind, title: "删除的 " + i, deletedAt: now - i * 3600000,
      payload: { id: "p" + i, title: "删除的 " + i, body: "正文 ".repeat(20), text: "一句话 " + i, done: i % 2 === 0 },
    });
  }
  const records = {};
  for (let i = 0; i < 500; i += 2) records["s" + i] = { pauseCount: i % 3, pauseMs: (i % 3) * 45000 };
  return { data: { todos, goals, trash, pomodoro: { sessions, focusMin: 25 } }, records };
}

(async () => {
  const ui = await serveUi();
  const browser = await launchBrowser();
  try {
    const { data, records } = payload(Date.now());
    const page = await openSeeded(browser, ui, { qimu_payload_v1: data, qimu_pomodoro_local: records });
    await page.waitForFunction(() => window.QM_SHELL && window.QM_SHELL.getCurrent() === "todo");

    const { run, print } = sampler(page, ROUNDS);
    // A click and the layout it forces, timed in the page.
    await page.evaluate(() => {
      window.__click = (sel) => {
        const el = document.querySelector(sel);
        const t0 = performance.now();
        el.click();
        void document.body.offsetHeight;
        return performance.now() - t0;
      };
    });

    await run("stats: mount (总览, 周)", () => {
      const t0 = performance.now();
      window.QM_SHELL.go("stats");
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    const tabs = ["总览", "日程", "打卡", "专注"];
    const pills = ["日", "周", "月", "年"];
    for (let t = 0; t < 4; t++) {
      await run(`stats: switch to tab ${tabs[t]}`, (t) => {
        document.querySelector(`[data-tab="${(t + 3) % 4}"]`).click();
        return window.__click(`[data-tab="${t}"]`);
      }, t);
      for (let p = 0; p < 4; p++) {
        await run(`stats: ${tabs[t]}, switch to period ${pills[p]}`, (p) => {
          document.querySelector(`[data-period="${(p + 1) % 4}"]`).click();
          return window.__click(`[data-period="${p}"]`);
        }, p);
      }
    }
    await run("stats: 打卡, 年, previous period", () => {
      document.querySelector('[data-tab="2"]').click();
      document.querySelector('[data-period="3"]').click();
      return window.__click('[data-act="prev"]');
    });

    await run("trash: mount with 500 entries", () => {
      const t0 = performance.now();
      window.QM_SHELL.go("trash");
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("trash: switch to the 笔记 tab and back", () => window.__click('[data-tab="memo"]') + window.__click('[data-tab="all"]'));
    await run("trash: restore one (commit + redraw)", () => {
      const entry = window.QM_STORE.field("trash").find((e) => e.kind === "todo");
      const t0 = performance.now();
      window.QM_ACTIONS.restoreTrash(entry.id);
      void document.body.offsetHeight;
      return performance.now() - t0;
    });

    // The store's share of a restore: the same kind of commit with the bin unmounted.
    await run("baseline: store commit alone (bin unmounted)", () => {
      window.QM_MODULES.benchBlank = window.QM_MODULES.benchBlank || { mount() {} };
      window.QM_SHELL.go("benchBlank");
      const entry = window.QM_STORE.field("trash").find((e) => e.kind === "todo");
      const t0 = performance.now();
      window.QM_ACTIONS.restoreTrash(entry.id);
      const ms = performance.now() - t0;
      window.QM_SHELL.go("trash");
      return ms;
    });

    await run("export: mount with 10 000 tasks", () => {
      const t0 = performance.now();
      window.QM_SHELL.go("exportdata");
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("export: 全选 (select / unselect all)", () => window.__click('[data-act="all"]'));
    await run("export: keyword keystroke", () => {
      const box = document.querySelector(".ex-kw");
      box.value = box.value.length > 2 ? "" : box.value + "1";
      const t0 = performance.now();
      box.dispatchEvent(new Event("input", { bubbles: true }));
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("export: build the CSV text of 10 000 rows", () => {
      const R = window.QM_EXPORT_RULES;
      const U = window.QM_UI;
      const f = { ...R.FILTER_DEFAULTS, kind: "todo" };
      const t0 = performance.now();
      const rows = R.filterRows({ todos: window.QM_STORE.field("todos") }, f, U.todayStr(), U.fmtDate);
      const text = window.QM_CSV.text(R.table(rows));
      const ms = performance.now() - t0;
      if (rows.length < 10000 || !text) throw new Error("not 10 000 rows");
      return ms;
    });

    const size = await page.evaluate(() => (localStorage.getItem("qimu_payload_v1") || "").length);
    console.log(`10 000 tasks, 500 sessions, 200 goals × ~274 check-ins, 500 bin entries; stored payload ${(size / 1e6).toFixed(2)} M characters; rounds: ${ROUNDS}`);
    print(44);
  } finally {
    await browser.close();
    await ui.close();
  }
})();
