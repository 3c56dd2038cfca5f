"use strict";
// The statistics dashboard in the real page (frame, store, kit) in jsdom: title row, tabs and
// periods, redraw on store changes, and the keyboard's way to the chart tips.
process.env.TZ = "Europe/Berlin";
const test = require("node:test");
const assert = require("node:assert/strict");
const { createAppPage } = require("./harness");

// Wednesday 4 March 2026, 10:00.
const NOW = new Date(2026, 2, 4, 10).getTime();
const at = (...a) => new Date(...a).getTime();

async function open(fields = {}, storage = {}) {
  const page = await createAppPage({ now: NOW, storage: { qimu_payload_v1: JSON.stringify(fields), ...storage } });
  const w = page.window;
  w.QM_SHELL.go("stats");
  const $ = (sel) => w.document.querySelector(sel);
  const $$ = (sel) => [...w.document.querySelectorAll(sel)];
  const click = (node) => node.dispatchEvent(new w.MouseEvent("click", { bubbles: true, cancelable: true }));
  const key = (node, k) => node.dispatchEvent(new w.KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
  const cards = () => $$(".st-metric").map((c) => [c.querySelector(".st-metric-label").textContent, c.querySelector(".st-metric-value").textContent]);
  return { page, w, $, $$, click, key, cards, label: () => $(".st-label").textContent };
}

const FIELDS = {
  todos: [{ id: "a", title: "周报", done: true, doneAt: at(2026, 2, 3, 9), date: "2026-03-03", q: 1 }, { id: "b", title: "买菜", date: "2026-03-05" }],
  goals: [{ id: "g", name: "早起", emoji: "🌅", checkins: ["2026-03-03", "2026-03-04"] }],
  pomodoro: { sessions: [{ id: "s", type: "focus", at: at(2026, 2, 3, 11), min: 25 }] },
};

test("title row, tabs and periods: the right arrow stops at the current period; pills reset the offset", async () => {
  const v = await open(FIELDS);
  assert.equal(v.$(".main-title").textContent, "数据统计");
  const buttons = v.$$(".main-actions .btn");
  assert.deepEqual(buttons.map((b) => b.textContent.trim()), ["分享数据图", "导出数据"]);
  v.click(buttons[0]);
  assert.equal(v.$("#toast").textContent, "数据图分享即将上线");

  assert.equal(v.label(), "2026年第10周");
  assert.deepEqual(v.cards(), [["待办完成数", "1"], ["今日打卡率", "100%"], ["专注总时长", "25m"], ["累计完成率", "50%"]]);
  assert.equal(v.$("[data-act=next]").disabled, true);
  v.click(v.$("[data-act=prev]"));
  assert.equal(v.label(), "2026年第9周");
  assert.equal(v.cards()[0][1], "0");
  assert.equal(v.$("[data-act=next]").disabled, false);
  v.click(v.$("[data-act=next]"));
  assert.equal(v.label(), "2026年第10周");
  v.click(v.$("[data-act=prev]"));
  v.click(v.$("[data-period='2']"));
  assert.equal(v.label(), "2026年3月", "a new kind starts at the current period");

  v.click(v.$("[data-tab='2']"));
  assert.equal(v.label(), "2026年3月", "switching tabs keeps the period");
  assert.equal(v.$(".st-chart-title").textContent, "2026 年打卡详情");
  assert.match(v.$(".st-goal").textContent, /早起\s*2\/31 天 · 6%/);
  v.click(v.$("[data-tab='1']"));
  assert.deepEqual(v.cards(), [["已完成", "1"], ["应完成", "2"], ["已逾期", "0"], ["完成率", "50%"]]);
  assert.equal(v.$(".qc-donut .qc-center").textContent, "2");

  v.click(buttons[1]);
  assert.equal(v.w.QM_SHELL.getCurrent(), "exportdata");
  v.page.close();
});

test("a store change redraws the open tab; no goals shows the empty row card", async () => {
  const v = await open({});
  v.click(v.$("[data-tab='2']"));
  assert.equal(v.$(".st-goals"), null);
  assert.match(v.$(".st-chart.wide:last-child .empty").textContent, /还没有打卡目标.*去「打卡」页新建一个习惯吧/s);
  v.w.QM_ACTIONS.addGoal({ name: "喝水", emoji: "💧" });
  v.w.QM_ACTIONS.toggleCheckin(v.w.QM_STORE.field("goals")[0].id);
  assert.match(v.$(".st-goal").textContent, /喝水\s*1\/7 天 · 14%/);
  assert.equal(v.$(".st-hc.l4[data-tip^='2026-03-04']").dataset.tip, "2026-03-04 · 1/1");
  v.page.close();
});

test("keyboard: arrow keys move between tabs and show the chart and heat-map tips", async () => {
  const v = await open(FIELDS);
  const tab = v.$("[data-tab='0']");
  tab.focus();
  v.key(tab, "ArrowRight");
  assert.equal(v.$("[role=tab][aria-selected=true]").textContent, "日程");
  assert.equal(v.w.document.activeElement, v.$("[data-tab='1']"), "the focus follows the selected tab");
  v.key(v.w.document.activeElement, "ArrowLeft");
  v.key(v.w.document.activeElement, "ArrowLeft");
  assert.equal(v.$("[role=tab][aria-selected=true]").textContent, "专注");

  const chart = v.$$(".qc-line")[1]; // 专注时长趋势 of this week
  chart.focus();
  v.key(chart, "ArrowRight");
  const tip = chart.querySelector(".qc-tip");
  assert.equal(tip.hidden, false);
  assert.equal(tip.textContent, "周二 03.03 25 分钟");
  v.key(chart, "End");
  assert.equal(tip.textContent, "周日 03.08 0 分钟");
  chart.blur();
  assert.equal(tip.hidden, true);

  v.click(v.$("[data-tab='2']"));
  const heat = v.$(".st-heat");
  heat.focus();
  assert.equal(v.$(".st-heat-tip").textContent, "2026-03-04 · 1/1", "the map starts on today");
  v.key(heat, "ArrowUp");
  assert.equal(v.$(".st-heat-tip").textContent, "2026-03-03 · 1/1");
  v.key(heat, "ArrowLeft");
  assert.equal(v.$(".st-heat-tip").textContent, "2026-02-24 · 0/1");
  v.page.close();
});
