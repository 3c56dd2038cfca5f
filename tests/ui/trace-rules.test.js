"use strict";
// Trace rules: which entries show and where their rows lead.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage, REGISTRY } = require("./harness");

const plain = (v) => JSON.parse(JSON.stringify(v));

test("trace: entries need an id and a text; rows open their module only when it is registered", () => {
  const page = createPage({ scripts: [...REGISTRY, "modules/trace/rules.js"] });
  const R = page.window.QM_TRACE_RULES;
  const trace = [
    { id: "1", ts: 5, type: "todo_done", text: "完成了待办「写周报」", refId: "t" },
    { id: "2", ts: 4, type: "invite", text: "邀请了好友" },
    { id: "3", ts: 3, type: "mystery", text: "别的客户端" },
    { id: "4", type: "memo" },
    { text: "没有 id" },
    { id: "6", ts: "x", type: "tl_done", text: "完成了旅程「A」" },
    7,
  ];
  const rows = (modules) => plain(R.rows(trace, modules)).map((r) => [r.id, r.icon, r.color, r.target, r.ts]);
  assert.deepEqual(rows({ todo: {}, themeline: {} }), [
    ["1", "checkCircle", "#5B4BDB", "todo", 5],
    ["2", "userPlus", "#14B8A6", "", 4],
    ["3", "circle", "#9AA1B2", "", 3],
    ["6", "flag", "#10B981", "themeline", 0],
  ]);
  assert.equal(rows({ invite: {} })[1][3], "invite");
  assert.deepEqual(plain(R.rows("not a list", {})), []);
  page.close();
});
