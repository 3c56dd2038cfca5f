"use strict";
// Check-in and anniversary timings in Chromium: 200 goals with a year of check-ins each and
// 2 000 anniversaries and birthdays (half of them lunar) in the store. Mount of each view, a
// check-in (its commit and redraw), an anniversary edit, and each view's own redraw after a
// commit; the store's commit alone as the baseline. The machine's load average is printed with the
// figures: on a shared machine the minimum is the figure least disturbed by other work.
// Usage: node bench/checkin/bench.js [goals=200] [records=2000] [rounds=25]
const { serveUi, launchBrowser } = require("../../tests/support/browser");
const { openSeeded, sampler, timeSubscriber } = require("../lib/page-bench");

const GOALS = Number(process.argv[2]) || 200;
const RECORDS = Number(process.argv[3]) || 2000;
const ROUNDS = Number(process.argv[4]) || 25;

const iso = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;

function payload() {
  const names = ["早起", "喝水", "跑步", "读书", "健身", "冥想", "写作", "背单词"];
  const emojis = ["🌅", "💧", "🏃", "📖", "💪", "🧘", "✍️", "🔥"];
  const goals = [];
  for (let g = 0; g < GOALS; g++) {
    const checkins = [];
    const checkinLogs = [];
    // A year of days up to yesterday (so that today can be checked in), a few days skipped.
    for (let i = 365; i >= 1; i--) {
      if ((i + g) % 11 === 0) continue;
      const day = iso(new Date(Date.now() - i * 86400000));
      checkins.push(day);
      if (i % 30 === 0) checkinLogs.push({ date: day, note: "第 " + i + " 天", image: "" });
    }
    goals.push({
      id: "g" + g, name: `${names[g % names.length]} ${g}`, emoji: emojis[g % emojis.length], target: 100 + g,
      checkins, checkinLogs, created: 1700000000000 + g,
    });
  }
  const countdowns = [];
  const birthdays = [];
  for (let i = 0; i < RECORDS; i++) {
    const lunar = i % 2 === 0;
    const date = `${1960 + (i % 60)}-${String((i % 12) + 1).padStart(2, "0")}-${String((i % 28) + 1).padStart(2, "0")}`;
    if (i % 3 === 0) {
      birthdays.push({ id: "b" + i, person: "朋友 " + i, date, gender: i % 3, lunar, remind: i % 4 === 0, remindTime: "09:00", phone: "", created: i });
    } else {
      countdowns.push({
        id: "c" + i, title: "纪念日 " + i, date, note: "", repeat: i % 5 ? "yearly" : "none", pinned: i % 97 === 0,
        ...(lunar ? { calendar: "lunar" } : {}), created: i,
      });
    }
  }
  return { goals, countdowns, birthdays };
}

(async () => {
  const ui = await serveUi();
  const browser = await launchBrowser();
  try {
    const page = await openSeeded(browser, ui, { qimu_settings_v1: { soundDone: false }, qimu_payload_v1: payload() });
    await page.waitForFunction(() => window.QM_SHELL && document.querySelector("#main-content .main-body > *"));

    const { run, print } = sampler(page, ROUNDS);

    await run("check-ins: mount", () => {
      const t0 = performance.now();
      window.QM_SHELL.go("checkin");
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await run("check-ins: check in (click, commit, redraw, dialog)", () => {
      const btn = document.querySelector(".ck-card .ck-toggle[aria-pressed='false']");
      const id = btn.closest("[data-id]").dataset.id;
      const t0 = performance.now();
      btn.click();
      void document.body.offsetHeight;
      const ms = performance.now() - t0;
      document.querySelector(".modal.ck-success [data-act='ok']").click();
      window.QM_ACTIONS.toggleCheckin(id); // undone for the next round, untimed
      return ms;
    });
    await timeSubscriber(page, "checkin");
    await run("check-ins: redraw after a check-in (the view's subscriber)", () => {
      const id = document.querySelector(".ck-card").dataset.id;
      window.QM_ACTIONS.toggleCheckin(id);
      const ms = window.__redrawMs;
      window.QM_ACTIONS.toggleCheckin(id);
      return ms;
    });

    await run("anniversaries: mount", () => {
      const t0 = performance.now();
      window.QM_SHELL.go("countdown");
      void document.body.offsetHeight;
      return performance.now() - t0;
    });
    await timeSubscriber(page, "countdown");
    await run("anniversaries: redraw after an edit (the view's subscriber)", () => {
      window.QM_ACTIONS.updateRecord("anniversary", "c1", { title: "纪念日 " + Math.random().toString(36).slice(2, 6), date: "1961-02-02", repeat: "yearly" });
      return window.__redrawMs;
    });
    await run("baseline: store commit alone (views unmounted)", () => {
      window.QM_MODULES.benchBlank = window.QM_MODULES.benchBlank || { mount() {} };
      window.QM_SHELL.go("benchBlank");
      const id = window.QM_STORE.field("goals")[0].id;
      const t0 = performance.now();
      window.QM_ACTIONS.toggleCheckin(id);
      const ms = performance.now() - t0;
      window.QM_ACTIONS.toggleCheckin(id);
      return ms;
    });

    const bytes = await page.evaluate(() => localStorage.getItem("qimu_payload_v1").length);
    console.log(`${GOALS} goals × a year of check-ins, ${RECORDS} anniversaries and birthdays; payload ${(bytes / 1024).toFixed(0)} K characters; ${ROUNDS} rounds`);
    print(62);
  } finally {
    await browser.close();
    await ui.close();
  }
})();
