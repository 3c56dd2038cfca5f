"use strict";
// The kit's question dialogs: what each answers, and null on every way of cancelling.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage, indexHtml, BASE_SCRIPTS } = require("./harness");

function page() {
  const p = createPage({ html: indexHtml(), now: new Date(2026, 2, 4, 10).getTime(), scripts: BASE_SCRIPTS });
  const w = p.window;
  const $ = (sel) => w.document.querySelector(`#modal-root ${sel}`);
  const key = (node, k, init = {}) => node.dispatchEvent(new w.KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init }));
  const click = (node) => node.dispatchEvent(new w.MouseEvent("click", { bubbles: true, cancelable: true }));
  return { p, w, P: w.QM_PROMPT, $, key, click };
}

test("text: Enter answers the text as typed, an input method's Enter does not, Escape answers null", async () => {
  const { p, w, P, $, key, click } = page();
  const asked = P.text({ title: "课程表名称", value: "<b>旧</b>", maxLength: 20, placeholder: "例如：我的课表" });
  const input = $(".qp-text");
  assert.equal(w.document.activeElement, input);
  assert.deepEqual([input.value, input.maxLength, input.getAttribute("aria-label")], ["<b>旧</b>", 20, "课程表名称"]);
  input.value = " 新名字 ";
  key(input, "Enter", { isComposing: true });
  assert.ok($(".qp-text"), "still open while composing");
  key(input, "Enter");
  assert.equal(await asked, " 新名字 ");

  const cancelled = P.text({ title: "课程表名称" });
  key(w.document, "Escape");
  assert.equal(await cancelled, null);
  const closed = P.text({ title: "课程表名称" });
  click($("[data-act='cancel']"));
  assert.equal(await closed, null);
  assert.equal($(".modal"), null);
  p.close();
});

test("choose: the active row is ticked and focused, arrows move, a click answers its key", async () => {
  const { p, w, P, $, key, click } = page();
  const items = [{ key: 1, label: "1周" }, { key: 2, label: "2周", active: true }, { key: 3, label: "<i>3</i>", note: "末" }];
  const asked = P.choose({ title: "学期周期", intro: "说明", items });
  const rows = [...w.document.querySelectorAll("#modal-root .qp-row")];
  assert.equal($(".qp-intro").textContent, "说明");
  assert.equal(w.document.activeElement, rows[1]);
  assert.equal(rows[1].querySelectorAll("svg").length, 1);
  assert.equal(rows[2].querySelector(".qp-label").textContent, "<i>3</i>");
  key(rows[1], "ArrowDown");
  assert.equal(w.document.activeElement, rows[2]);
  key(rows[2], "ArrowDown");
  assert.equal(w.document.activeElement, rows[0], "wraps around");
  click(rows[2]);
  assert.equal(await asked, 3);
  assert.equal($(".modal"), null);

  const cancelled = P.choose({ title: "x", items });
  const mask = w.document.querySelector("#modal-root .modal-mask");
  mask.dispatchEvent(new w.MouseEvent("mousedown", { bubbles: true }));
  click(mask);
  assert.equal(await cancelled, null);
  p.close();
});

test("date: a day, the clear button, or null", async () => {
  const { p, P, $, click } = page();
  const asked = P.date({ title: "开学日期", value: "2025-09-01", clearLabel: "清除开学日期" });
  assert.equal($(".pk-cal-title").textContent, "2025.09");
  click($("[data-day='2025-09-10']"));
  assert.equal(await asked, "2025-09-10");

  const cleared = P.date({ title: "开学日期", value: "", clearLabel: "清除开学日期" });
  click($(".qp-clear"));
  assert.equal(await cleared, "");

  const plain = P.date({ title: "日期" });
  assert.equal($(".qp-clear"), null, "no clear button unless asked for");
  click($("[data-act='cancel']"));
  assert.equal(await plain, null);
  p.close();
});
