"use strict";
// Theme-line rules: filters and fallbacks for lines written by other clients, the new-journey form.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage } = require("./harness");

const plain = (v) => JSON.parse(JSON.stringify(v));

test("theme lines: the filter's cards with colour, status and category fallbacks and unfinished linked tasks", () => {
  const page = createPage({ scripts: ["lib/color.js", "modules/themeline/rules.js"] });
  const R = page.window.QM_THEMELINE_RULES;
  const lines = [
    { id: "a", name: "栖木 0→1", icon: "🧭", color: "#EF4444", category: "工作", status: "active", description: " 做出来 " },
    { id: "b", name: "没有状态", color: "red" },
    { id: "c", name: "暂停的", status: "paused", color: "#10b981" },
    { id: "d", name: "别的客户端的状态", status: "someday" },
    { name: "没有 id", status: "active" },
    "junk",
  ];
  const todos = [
    { id: "t1", themeLineId: "a" }, { id: "t2", themeLineId: "a", done: true }, { id: "t3", themeLineId: "a", done: "true" },
    { id: "t4", themeLineId: "c" }, { id: "t5" }, null,
  ];
  const active = plain(R.visibleCards(lines, todos, "active"));
  assert.deepEqual(active.map((c) => [c.id, c.color, c.category, c.status.label, c.status.color, c.linked]), [
    ["a", "#EF4444", "工作", "进行中", "#5B4BDB", "2 项待办"],
    ["b", "#5B4BDB", "生活", "进行中", "#5B4BDB", "0 项待办"],
  ]);
  assert.deepEqual([active[0].emoji, active[0].description, active[1].emoji], ["🧭", "做出来", "🚀"]);
  assert.deepEqual(plain(R.visibleCards(lines, todos, "paused")).map((c) => [c.id, c.linked]), [["c", "1 项待办"]]);
  assert.deepEqual(plain(R.visibleCards(lines, todos, "bogus")).map((c) => c.id), ["a", "b"], "an unknown filter reads as active");
  for (const f of ["done", "archived"]) assert.deepEqual(plain(R.visibleCards(lines, todos, f)), []);
  assert.deepEqual(plain(R.visibleCards(null, null, "active")), []);
  // A status no filter shows still has a tag: "进行中" in the archived grey.
  assert.deepEqual(plain(R.statusTag(lines[3])), { id: "someday", label: "进行中", color: "#9AA1B2" });

  const tints = [["#5B4BDB", 0.16, "rgba(91, 75, 219, 0.16)"], ["#10b981", 0.14, "rgba(16, 185, 129, 0.14)"], ["red", 0.16, ""], ["#FFF", 0.16, ""], [null, 0.16, ""]];
  for (const [color, alpha, out] of tints) assert.equal(page.window.QM_COLOR.tint(color, alpha), out, String(color));
  page.close();
});

test("new journey: the name is required, texts are trimmed and cut, choices outside the lists fall back", () => {
  const page = createPage({ scripts: ["lib/color.js", "modules/themeline/rules.js"] });
  const R = page.window.QM_THEMELINE_RULES;
  assert.deepEqual(plain(R.journeyPatch({ name: "   ", description: "x" })), { ok: false, error: "请填写旅程名称" });
  assert.deepEqual(plain(R.journeyPatch({ name: " 学日语 ", description: " 每天 ", icon: "📚", color: "#EC4899", category: "学习" })), {
    ok: true, patch: { name: "学日语", description: "每天", icon: "📚", color: "#EC4899", category: "学习" },
  });
  const odd = plain(R.journeyPatch({ name: "长".repeat(40), description: "述".repeat(250), icon: "🐒", color: "#000000", category: "别的" }));
  assert.deepEqual([odd.patch.name.length, odd.patch.description.length, odd.patch.icon, odd.patch.color, odd.patch.category], [30, 200, "🚀", "#5B4BDB", "生活"]);
  page.close();
});
