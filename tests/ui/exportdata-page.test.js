"use strict";
// Data export in the real page (frame, store, kit, popovers, CSV and file saving) in jsdom, with a
// stand-in host bridge for the save dialog and the write command.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createAppPage } = require("./harness");

const NOW = new Date(2026, 2, 4, 10).getTime();
const FIELDS = {
  todos: [
    { id: "t1", title: '他说"好",然后', done: false, date: "2026-03-04", time: "09:00", tag: "工作", note: "第一行\n第二行", created: 2 },
    { id: "t2", title: "=1+2", done: true, date: "", time: "", tag: "", note: "", created: 1 },
  ],
  memos: [{ id: "m1", title: "笔记", body: "正文", created: NOW }],
  countdowns: [{ id: "c1", title: "纪念日", date: "2020-05-20" }],
};

/** host: "none" (a plain browser), "cancel" (the dialog is cancelled) or "save". */
async function open(host = "save") {
  const writes = [];
  const bridge = host === "none" ? undefined : {
    dialog: { save: async () => (host === "cancel" ? null : "/home/u/qimu-export-2026-03-04.csv") },
    // The store's host copy (mirror_*) travels the same bridge; only the export is of interest.
    invoke: async (cmd, args) => { if (!cmd.startsWith("mirror_")) writes.push([cmd, args]); return null; },
  };
  const page = await createAppPage({
    now: NOW,
    host: bridge,
    storage: { qimu_payload_v1: JSON.stringify(FIELDS) },
    setup(w) {
      w.__downloads = [];
      w.URL.createObjectURL = () => "blob:x";
      w.URL.revokeObjectURL = () => {};
      w.HTMLAnchorElement.prototype.click = function () { w.__downloads.push(this.download); };
    },
  });
  const w = page.window;
  w.QM_SHELL.go("exportdata");
  const $ = (sel) => w.document.querySelector(sel);
  const $$ = (sel) => [...w.document.querySelectorAll(sel)];
  const click = (node) => node.dispatchEvent(new w.MouseEvent("click", { bubbles: true, cancelable: true }));
  const settle = () => new Promise((r) => setImmediate(r));
  return {
    page, w, $, $$, click, writes, settle,
    count: () => $(".ex-count").textContent,
    toast: () => $("#toast").textContent,
    pick(filter, label) {
      click($(`[data-filter=${filter}]`));
      click($$(".dropdown-menu .dd-item").find((i) => i.textContent === label));
    },
  };
}

test("export through the save dialog writes the CSV text; cancelling writes nothing and says nothing", async () => {
  const v = await open("save");
  assert.equal(v.count(), "4/4");
  v.click(v.$("[data-act=export]"));
  await v.settle();
  assert.equal(v.toast(), "已导出 4 条");
  assert.equal(v.writes.length, 1);
  const [cmd, args] = v.writes[0];
  assert.equal(cmd, "write_export_file");
  assert.equal(args.path, "/home/u/qimu-export-2026-03-04.csv");
  assert.equal(args.contents, "\uFEFF" + [
    '"类型","标题","日期","时刻","状态","标签","备注"',
    '"任务","他说""好"",然后","2026-03-04","09:00","未完成","工作","第一行\n第二行"',
    '"任务","\'=1+2","","","已完成","",""',
    '"笔记","笔记","2026-03-04","","笔记","","正文"',
    '"纪念日","纪念日","2020-05-20","","纪念日","",""',
  ].join("\r\n"));
  v.page.close();

  const c = await open("cancel");
  c.w.QM_UI.toast("");
  c.click(c.$("[data-act=export]"));
  await c.settle();
  assert.deepEqual([c.writes.length, c.toast(), c.w.__downloads.length], [0, "", 0]);
  c.page.close();
});

test("selection: a row click, 全选 twice and an empty export; filters reset the selection, the keyword does not", async () => {
  const v = await open("none");
  v.click(v.$(".ex-row[data-key='memo:m1']"));
  assert.equal(v.count(), "3/4");
  assert.equal(v.$(".ex-row[data-key='memo:m1']").getAttribute("aria-checked"), "false");
  v.click(v.$("[data-act=all]"));
  assert.equal(v.count(), "4/4");
  v.click(v.$("[data-act=all]"));
  assert.equal(v.count(), "0/4");
  v.click(v.$("[data-act=export]"));
  await v.settle();
  assert.equal(v.toast(), "先勾选要导出的数据");

  const kw = v.$(".ex-kw");
  kw.focus();
  kw.value = "笔记";
  kw.dispatchEvent(new v.w.Event("input", { bubbles: true }));
  assert.equal(v.count(), "0/1", "typing keeps the selection");
  assert.equal(v.w.document.activeElement, kw);
  kw.value = "";
  kw.dispatchEvent(new v.w.Event("input", { bubbles: true }));

  v.pick("done", "已完成");
  assert.equal(v.$("#ex-v-done").textContent, "已完成");
  assert.equal(v.count(), "3/3", "a filter change selects every row again; notes and anniversaries stay");
  v.pick("kind", "任务");
  assert.deepEqual(v.$$(".ex-row-title").map((t) => t.textContent), ["=1+2"]);
  v.click(v.$("[data-act=export]"));
  await v.settle();
  assert.equal(v.toast(), "已导出 1 条");
  assert.deepEqual(v.w.__downloads, ["qimu-export-2026-03-04.csv"], "without the bridge the file is a download");
  v.pick("kind", "全部");
  v.pick("done", "全部");

  v.click(v.$("[data-act=range]"));
  const to = v.$(".ex-range .ex-to");
  to.value = "2026-03-03";
  to.dispatchEvent(new v.w.Event("change", { bubbles: true }));
  assert.equal(v.$("#ex-v-range").textContent, "开始至03-03");
  assert.deepEqual(v.$$(".ex-row-title").map((t) => t.textContent), ["纪念日"], "undated rows go with only an end");
  v.click(v.$(".ex-range [data-act=clear-range]"));
  assert.equal(v.$("#ex-v-range").textContent, "请选择");
  assert.equal(v.count(), "4/4");
  v.page.close();
});
