"use strict";
// CSV text and saving a text file: through the host's save dialog and write command, or a
// browser download where the bridge lacks them or they fail.
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

test("csv: byte-order mark, quoted cells, CR LF between rows, formulas defused", () => {
  const page = createPage({ scripts: ["lib/csv.js"] });
  const { text, cell } = page.window.QM_CSV;
  const cells = [
    ["标题", '"标题"'],
    ['他说"好"', '"他说""好"""'],
    ["a,b\nc", '"a,b\nc"'],
    [null, '""'],
    [undefined, '""'],
    [0, '"0"'],
    [-5, '"-5"'], // a number is never a formula
    ["=1+1", `"'=1+1"`],
    ["+86 138", `"'+86 138"`],
    ["-2+3", `"'-2+3"`],
    ["@SUM(A1)", `"'@SUM(A1)"`],
    ["\tx", `"'\tx"`],
    ["\rx", `"'\rx"`],
    [" =1", '" =1"'],
  ];
  for (const [value, want] of cells) assert.equal(cell(value), want, JSON.stringify(value));
  assert.equal(text([["a", 1], ["b", null]]), '\uFEFF"a","1"\r\n"b",""');
  assert.equal(text([]), "\uFEFF");
  page.close();
});

// A page whose download link clicks are recorded instead of navigating.
function savePage(host) {
  const page = createPage({
    now: 0,
    host,
    setup(w) {
      w.__downloads = [];
      w.__revoked = [];
      w.URL.createObjectURL = (blob) => { w.__blob = blob; return "blob:x"; };
      w.URL.revokeObjectURL = (u) => w.__revoked.push(u);
      w.HTMLAnchorElement.prototype.click = function () { w.__downloads.push([this.download, this.href]); };
      w.console.warn = () => {};
    },
    scripts: ["kit/files.js"],
  });
  return { page, w: page.window, save: page.window.QM_FILES.saveText };
}

function fakeHost({ path = "/tmp/qimu-export-2026-03-04.csv", dialogFails = false, writeFails = false } = {}) {
  const calls = [];
  return {
    calls,
    dialog: {
      save: async (o) => {
        calls.push(["save", o]);
        if (dialogFails) throw "no portal";
        return path;
      },
    },
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      if (writeFails) throw "磁盘已满";
    },
  };
}

test("save: the host's dialog then its write command; cancel ends silently", async () => {
  const host = fakeHost();
  const { page, w, save } = savePage(host);
  const r = await save({ name: "qimu-export-2026-03-04.csv", text: "\uFEFF\"a\"" });
  assert.deepEqual(r, { ok: true, path: "/tmp/qimu-export-2026-03-04.csv" });
  assert.deepEqual(host.calls, [
    ["save", { title: undefined, defaultPath: "qimu-export-2026-03-04.csv", filters: [{ name: "CSV", extensions: ["csv"] }] }],
    ["write_export_file", { path: "/tmp/qimu-export-2026-03-04.csv", contents: "\uFEFF\"a\"" }],
  ]);
  assert.deepEqual(w.__downloads, []);
  page.close();

  const cancelled = savePage(fakeHost({ path: null }));
  assert.deepEqual(await cancelled.save({ name: "x.csv", text: "" }), { ok: false, cancelled: true });
  assert.deepEqual(cancelled.w.__downloads, []);
  cancelled.page.close();
});

test("save: without the bridge, or when it fails, a download of the same file", async () => {
  const cases = [
    ["no bridge", undefined],
    ["dialog fails", fakeHost({ dialogFails: true })],
    ["write fails", fakeHost({ writeFails: true })],
  ];
  for (const [label, host] of cases) {
    const { page, w, save } = savePage(host);
    const r = await save({ name: "日历.csv", text: "内容" });
    assert.deepEqual(r, { ok: true, download: true }, label);
    assert.deepEqual(w.__downloads, [["日历.csv", "blob:x"]], label);
    assert.equal(w.__blob.type, "text/csv;charset=utf-8", label);
    assert.equal(page.document.querySelector("a"), null, `${label}: the link is gone again`);
    page.clock.tick(1999);
    assert.deepEqual(w.__revoked, [], label);
    page.clock.tick(1);
    assert.deepEqual(w.__revoked, ["blob:x"], `${label}: the object URL is released after 2 s`);
    page.close();
  }
  const broken = savePage(undefined);
  broken.w.URL.createObjectURL = () => { throw new Error("blocked"); };
  const r = await broken.save({ name: "a.csv", text: "" });
  assert.equal(r.ok, false);
  assert.match(r.error, /文件没能保存/);
  broken.page.close();
});
