"use strict";
// Timetable timings in Chromium with a full table: mount, redraw after an edit (one commit),
// a step to another week, and add mode on a 20-period day. The table holds `items` courses
// (default 150, more than this client lets one add, as another client may sync) whose week
// expressions are long lists, the slowest kind to parse.
// Usage: node bench/course/bench.js [items=150] [rounds=25]
const { serveUi, launchBrowser } = require("../../tests/support/browser");
const { openSeeded, sampler } = require("../lib/page-bench");

const COUNT = Number(process.argv[2]) || 150;
const ROUNDS = Number(process.argv[3]) || 25;

function payload(n) {
  const names = ["高等数学", "大学英语", "线性代数", "程序设计", "体育", "大学物理", "思想政治", "实验"];
  const colors = ["#5B4BDB", "#EF4444", "#F59E0B", "#10B981", "#3B82F6", "#EC4899", "#8B5CF6", "#14B8A6"];
  const items = Array.from({ length: n }, (_, i) => ({
    id: "b" + i.toString(36), name: `${names[i % names.length]} ${i}`, teacher: "老师", room: "教" + (100 + i),
    weekday: (i % 7) + 1, period: (i % 12) + 1, span: 1 + (i % 3), color: colors[i % colors.length],
    weeks: i % 2 ? Array.from({ length: 20 }, (_, w) => w + 1).join(",") : "1-16双",
  }));
  return {
    courses: { startDate: "2025-09-01", totalWeeks: 20, periodsPerDay: 20, grade: "college", gradeYear: 2, skipHolidays: true, items },
  };
}

(async () => {
  const ui = await serveUi();
  const browser = await launchBrowser();
  try {
    const page = await openSeeded(browser, ui, { qimu_payload_v1: payload(COUNT) });
    await page.waitForFunction(() => window.QM_SHELL && window.QM_MODULES.course);
    await page.evaluate(() => window.QM_SHELL.go("course"));
    await page.waitForSelector(".course-block");

    const { run, print } = sampler(page, ROUNDS);
    // Each measurement: the synchronous work plus the style and layout it forces.
    await run("mount (QM_SHELL.go course)", () => {
      const t0 = performance.now();
      window.QM_SHELL.go("course");
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("edit a course (update + commit + redraw)", () => {
      const item = window.QM_ACTIONS.courseTable().items[3];
      const t0 = performance.now();
      window.QM_ACTIONS.updateCourse({ ...item, room: Math.random().toString(36).slice(2, 6) });
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    // A chosen week enables both arrows (while the view follows today, only the left one).
    await page.click("[data-c='weeks']");
    await page.locator(".qp-row", { hasText: "第10周" }).click();
    await run("previous / next week (click + redraw)", () => {
      const btn = document.querySelector("[data-c='next']:not([disabled])") || document.querySelector("[data-c='prev']");
      const t0 = performance.now();
      btn.click();
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("add mode on and off (two redraws)", () => {
      const t0 = performance.now();
      document.querySelector(".main-actions .btn").click();
      void document.body.offsetHeight;
      document.querySelector(".main-actions .btn").click();
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    const shown = await page.evaluate(() => document.querySelectorAll(".course-block").length);
    console.log(`courses in the table: ${COUNT}, blocks in the shown week: ${shown}, rounds: ${ROUNDS}`);
    print(42);
  } finally {
    await browser.close();
    await ui.close();
  }
})();
