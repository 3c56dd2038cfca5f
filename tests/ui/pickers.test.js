"use strict";
// The kit's pickers on their own: the month grid with lunar labels and its keys, the clock list,
// the priorities; each gives the focus back to its button after a pick.
const test = require("node:test");
const assert = require("node:assert");
const { createPage, BASE_SCRIPTS } = require("./harness");

const HTML = `<!doctype html><html><body><div class="dd-wrap"><button id="pick">选择</button></div>
  <div id="toast"></div><div id="modal-root"></div></body></html>`;

function pickerPage() {
  const page = createPage({ html: HTML, now: new Date(2026, 2, 4, 10, 0).getTime(), scripts: BASE_SCRIPTS });
  const w = page.window;
  const doc = page.document;
  const key = (k) => doc.activeElement.dispatchEvent(new w.KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
  return { page, w, doc, P: w.QM_PICKERS, anchor: doc.getElementById("pick"), key, $: (s) => doc.querySelector(s) };
}

test("date: six weeks from Sunday, lunar labels, arrows and pages move the focus across months", () => {
  const { page, P, anchor, key, doc, $ } = pickerPage();
  const picks = [];
  P.date(anchor, { value: "2026-02-17", onPick: (d) => picks.push(d) });
  assert.equal($(".pk-cal-title").textContent, "2026.02");
  const days = [...doc.querySelectorAll(".pk-day")];
  assert.equal(days.length, 42);
  assert.equal(days[0].dataset.day, "2026-02-01");
  const lunar = (day) => doc.querySelector(`[data-day="${day}"] .pk-lunar`);
  assert.equal(lunar("2026-02-17").textContent, "春节", "a festival names the day");
  assert.ok(lunar("2026-02-17").classList.contains("festival"));
  assert.deepEqual([lunar("2026-02-18").textContent, lunar("2026-02-18").className], ["雨水", "pk-lunar term"]);
  assert.equal(lunar("2026-02-19").textContent, "初三");
  assert.equal(doc.activeElement.dataset.day, "2026-02-17", "the chosen day has the focus");
  key("ArrowDown");
  key("ArrowDown");
  assert.equal(doc.activeElement.dataset.day, "2026-03-03", "moving past the month turns the page");
  assert.equal($(".pk-cal-title").textContent, "2026.03");
  key("PageUp");
  assert.equal(doc.activeElement.dataset.day, "2026-02-03");
  key("ArrowLeft");
  doc.activeElement.click();
  assert.deepEqual(picks, ["2026-02-02"]);
  assert.equal($(".pk-cal"), null);
  assert.equal(doc.activeElement, anchor, "the focus is back on the button");
  P.date(anchor, { value: "2026-02-17", lunar: false });
  assert.equal($(".pk-lunar"), null, "lunar labels can be left out");
  page.close();
});

test("time and priority: chosen row marked and focused, arrows walk, the clear row answers empty", () => {
  const { page, P, anchor, key, doc, $ } = pickerPage();
  const picks = [];
  P.time(anchor, { value: "9:30", step: 15, onPick: (t) => picks.push(t) });
  const rows = [...doc.querySelectorAll(".pk-times .pk-row")];
  assert.equal(rows.length, 1 + 96);
  assert.equal(doc.activeElement.dataset.time, "09:30");
  key("ArrowDown");
  doc.activeElement.click();
  P.time(anchor, { onPick: (t) => picks.push(t) });
  $(".pk-clear").click();
  assert.deepEqual(picks, ["09:45", ""]);

  P.priority(anchor, { value: 3, onPick: (q) => picks.push(q) });
  const labels = [...doc.querySelectorAll(".pk-prios .pk-row")].map((r) => r.textContent);
  assert.deepEqual(labels, ["未分类", "重要且紧急（马上做）", "重要不紧急（计划做）", "紧急不重要（委托做）", "不重要不紧急（少做）"]);
  assert.equal(doc.activeElement.dataset.q, "3");
  key("ArrowUp");
  doc.activeElement.click();
  assert.deepEqual(picks.slice(2), [2]);
  assert.equal(doc.activeElement, anchor);
  page.close();
});

test("pickers say what they are: a named date dialog with dated day buttons, listboxes of options", () => {
  const { page, P, anchor, doc, $ } = pickerPage();
  P.date(anchor, { value: "2026-02-17" });
  const panel = $(".pk-cal");
  assert.deepEqual([panel.getAttribute("role"), panel.getAttribute("aria-label"), anchor.getAttribute("aria-expanded")], ["dialog", "选择日期", "true"]);
  const cell = (d) => doc.querySelector(`[data-day="${d}"]`);
  assert.deepEqual([cell("2026-02-17").getAttribute("aria-label"), cell("2026-02-17").getAttribute("aria-pressed")], ["2026年2月17日 周二 春节", "true"]);
  assert.deepEqual([cell("2026-03-04").getAttribute("aria-label"), cell("2026-03-04").getAttribute("aria-current")], ["2026年3月4日 周三 今天 十六", "date"]);
  assert.equal(doc.querySelectorAll('.pk-day[tabindex="0"]').length, 1, "the grid is one Tab stop");
  page.window.QM_DD.closeAll();
  P.time(anchor, { value: "09:30" });
  const list = $(".pk-times");
  assert.deepEqual([list.getAttribute("role"), list.getAttribute("aria-label")], ["listbox", "选择时刻"]);
  assert.deepEqual([doc.activeElement.getAttribute("role"), doc.activeElement.getAttribute("aria-selected")], ["option", "true"]);
  page.close();
});
