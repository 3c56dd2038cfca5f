"use strict";
// Toast, dialogs (stacking, Escape, OK/cancel paths, focus) and the clipboard's three ways.
const test = require("node:test");
const assert = require("node:assert");
const { createPage, indexHtml } = require("./harness");

function frame(options = {}) {
  const page = createPage({ html: indexHtml(), now: 0, scripts: ["kit/icons.js", "kit/ui/"], ...options });
  return { page, U: page.window.QM_UI, doc: page.document };
}

function esc(page) {
  const e = new page.window.KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
  page.document.dispatchEvent(e);
}

test("toast: one at a time, hidden 2600 ms after the latest message", () => {
  const { page, U, doc } = frame();
  const box = doc.getElementById("toast");
  U.toast("第一条");
  assert.ok(box.classList.contains("show"));
  page.clock.tick(2000);
  U.toast("<b>第二条</b>");
  assert.equal(box.textContent, "<b>第二条</b>");
  assert.equal(box.children.length, 0);
  page.clock.tick(2599);
  assert.ok(box.classList.contains("show"), "the second toast restarts the timer");
  page.clock.tick(1);
  assert.ok(!box.classList.contains("show"));
  page.close();
  const bare = createPage({ scripts: ["kit/icons.js", "kit/ui/"] });
  assert.doesNotThrow(() => bare.window.QM_UI.toast("无处显示"));
  bare.close();
});

test("openModal: structure, escaping, options and focus", () => {
  const { page, U, doc } = frame();
  let readyArgs = null;
  const h = U.openModal({
    title: "<编辑>",
    bodyHtml: '<button type="button" class="x">a</button><input class="name"><textarea></textarea>',
    okLabel: "保存",
    width: "640px",
    cls: "my-dlg",
    maskCls: "my-mask",
    onReady: (node, close) => { readyArgs = [node, close]; },
  });
  const root = doc.getElementById("modal-root");
  assert.equal(root.children.length, 1);
  assert.ok(root.firstChild.classList.contains("my-mask"));
  assert.equal(h.node.querySelector(".modal-title").textContent, "<编辑>");
  assert.ok(h.node.classList.contains("my-dlg") && h.node.classList.contains("modal-wide"));
  assert.equal(h.node.style.maxWidth, "640px");
  assert.equal(h.node.querySelector('.modal-x').getAttribute("title"), "关闭");
  assert.deepEqual([...h.node.querySelectorAll(".modal-foot button")].map((b) => b.textContent), ["取消", "保存"]);
  assert.ok(h.node.querySelector('[data-act="ok"]').classList.contains("btn-primary"));
  assert.equal(readyArgs[0], h.node);
  assert.equal(doc.activeElement, h.node.querySelector("input.name"), "first text field gets focus");
  readyArgs[1]();
  assert.equal(root.children.length, 0);

  const d = U.openModal({ title: "删", danger: true, hideCancel: true });
  assert.deepEqual([...d.node.querySelectorAll(".modal-foot button")].map((b) => b.textContent), ["确定"]);
  assert.ok(d.node.querySelector('[data-act="ok"]').classList.contains("btn-danger"));
  d.close();
  const nf = U.openModal({ title: "无脚", hideFoot: true, bodyHtml: '<button class="btn btn-primary btn-block" data-act="ok"><span>好</span></button>' });
  assert.equal(nf.node.querySelector(".modal-foot"), null);
  assert.equal(doc.activeElement, nf.node.querySelector(".btn-primary"), "primary button gets focus without a field");
  nf.node.querySelector(".btn-primary span").click();
  assert.equal(root.children.length, 0, "an element inside a data-act element acts as that button");
  page.close();
});

test("openModal: OK validation, cancel paths and onCancel", () => {
  const { page, U, doc } = frame();
  const root = doc.getElementById("modal-root");
  const calls = [];
  let allow = false;
  const h = U.openModal({
    title: "表单",
    onOk: (node) => { calls.push(["ok", node === h.node]); return allow ? undefined : false; },
    onCancel: () => calls.push(["cancel"]),
  });
  h.node.querySelector('[data-act="ok"]').click();
  assert.equal(root.children.length, 1, "onOk returning false keeps the dialog");
  allow = true;
  h.node.querySelector('[data-act="ok"]').click();
  assert.equal(root.children.length, 0);
  assert.deepEqual(calls, [["ok", true], ["ok", true]], "OK never runs onCancel");

  const paths = {
    "close button": (n) => n.querySelector(".modal-x").click(),
    "cancel button": (n) => n.querySelector('.modal-foot [data-act="cancel"]').click(),
    backdrop: (n) => {
      n.parentNode.dispatchEvent(new page.window.MouseEvent("mousedown", { bubbles: true }));
      n.parentNode.click();
    },
    Escape: () => esc(page),
  };
  for (const [name, act] of Object.entries(paths)) {
    let cancelled = 0;
    const m = U.openModal({ title: name, onCancel: () => cancelled++ });
    act(m.node);
    assert.equal(root.children.length, 0, name);
    assert.equal(cancelled, 1, name);
  }
  const inner = U.openModal({ title: "里面点击" });
  inner.node.querySelector(".modal-body").click();
  assert.equal(root.children.length, 1, "a click inside the dialog is not a backdrop click");
  // A text selection dragged from the dialog out onto the backdrop: pressed inside, released
  // (and clicked) on the backdrop.
  inner.node.querySelector(".modal-body").dispatchEvent(new page.window.MouseEvent("mousedown", { bubbles: true }));
  inner.node.parentNode.click();
  assert.equal(root.children.length, 1, "a press that began inside does not close it");
  inner.node.parentNode.click();
  assert.equal(root.children.length, 1, "nor does a click without a press on the backdrop");
  inner.close();
  page.close();
});

test("stacked dialogs: Escape closes only the top one and keeps the lower one as it was", () => {
  const { page, U, doc } = frame();
  const root = doc.getElementById("modal-root");
  const log = [];
  const lower = U.openModal({ title: "下层", bodyHtml: '<input class="f">', onCancel: () => log.push("lower") });
  lower.node.querySelector(".f").value = "填了一半";
  const upper = U.openModal({ title: "上层", onCancel: () => log.push("upper") });
  assert.equal(root.lastElementChild, upper.node.parentNode);
  esc(page);
  assert.deepEqual(log, ["upper"]);
  assert.equal(root.children.length, 1);
  assert.equal(root.firstChild, lower.node.parentNode);
  assert.equal(lower.node.querySelector(".f").value, "填了一半");
  esc(page);
  assert.deepEqual(log, ["upper", "lower"]);
  assert.equal(root.children.length, 0);
  esc(page);
  assert.deepEqual(log, ["upper", "lower"], "closed dialogs no longer listen");
  page.close();
});

test("Tab keeps the focus inside the top-most dialog", () => {
  const { page, U, doc } = frame();
  const tab = (shiftKey) => {
    const e = new page.window.KeyboardEvent("keydown", { key: "Tab", shiftKey, bubbles: true, cancelable: true });
    doc.activeElement.dispatchEvent(e);
    return e.defaultPrevented;
  };
  U.openModal({ title: "下层", bodyHtml: "<input>" });
  const top = U.openModal({ title: "上层", bodyHtml: '<input class="a"><button class="b" disabled>不可用</button>' });
  const close = top.node.querySelector(".modal-x");
  const ok = top.node.querySelector('[data-act="ok"]');
  ok.focus();
  assert.equal(tab(false), true);
  assert.equal(doc.activeElement, close, "Tab on the last control wraps to the first");
  assert.equal(tab(true), true);
  assert.equal(doc.activeElement, ok, "Shift+Tab on the first wraps to the last");
  top.node.querySelector(".a").focus();
  assert.equal(tab(false), false, "inside the dialog the browser moves the focus");
  page.close();
});

test("confirm resolves true only for OK and keeps line breaks of escaped text", async () => {
  const { page, U, doc } = frame();
  const p = U.confirm({ body: "第一行\n<b>第二行</b>" });
  const node = doc.querySelector(".modal");
  assert.equal(node.querySelector(".modal-title").textContent, "确认");
  const text = node.querySelector(".confirm-text");
  assert.equal(text.querySelectorAll("br").length, 1);
  assert.equal(text.textContent, "第一行<b>第二行</b>");
  node.querySelector('[data-act="ok"]').click();
  assert.equal(await p, true);
  const ways = [
    (n) => n.querySelector(".modal-x").click(),
    (n) => {
      n.parentNode.dispatchEvent(new page.window.MouseEvent("mousedown", { bubbles: true }));
      n.parentNode.click();
    },
    () => esc(page),
    (n) => n.querySelector('.modal-foot [data-act="cancel"]').click(),
  ];
  for (const act of ways) {
    const q = U.confirm({ title: "删除？", okLabel: "删除", cancelLabel: "算了", danger: true });
    const n = doc.querySelector(".modal");
    assert.ok(n.querySelector('[data-act="ok"]').classList.contains("btn-danger"));
    assert.equal(n.querySelector('.modal-foot [data-act="cancel"]').textContent, "算了");
    act(n);
    assert.equal(await q, false);
  }
  page.close();
});

test("copyText falls through shell, web clipboard and the copy command", async () => {
  const cases = [
    { name: "shell", host: true, nav: "ok", cmd: true, want: ["host"], toast: "已复制" },
    { name: "shell fails", host: false, nav: "ok", cmd: true, want: ["host", "nav"], toast: "已复制" },
    { name: "no shell", host: null, nav: "fail", cmd: true, want: ["nav", "cmd"], toast: "已复制" },
    { name: "nothing works", host: null, nav: null, cmd: false, want: ["cmd"], toast: "复制失败，请手动选择" },
  ];
  for (const c of cases) {
    const calls = [];
    const host = c.host === null ? undefined : {
      clipboard: { writeText: async (t) => { calls.push("host"); if (!c.host) throw "no clipboard"; assert.equal(t, "邀请码 A1"); } },
    };
    const { page, U, doc } = frame({
      host,
      setup: (w) => {
        Object.defineProperty(w.navigator, "clipboard", {
          configurable: true,
          value: c.nav === null ? undefined : {
            writeText: async () => { calls.push("nav"); if (c.nav === "fail") throw new Error("denied"); },
          },
        });
        w.document.execCommand = (cmd) => {
          calls.push("cmd");
          assert.equal(cmd, "copy");
          assert.equal(w.document.querySelector("textarea").value, "邀请码 A1", "the hidden area holds the text");
          return c.cmd;
        };
      },
    });
    const ok = await U.copyText("邀请码 A1");
    assert.deepEqual(calls, c.want, c.name);
    assert.equal(ok, c.toast === "已复制", c.name);
    assert.equal(doc.getElementById("toast").textContent, c.toast, c.name);
    assert.equal(doc.querySelectorAll("textarea").length, 0, `${c.name}: the helper area is removed`);
    page.close();
  }
  const { page, U, doc } = frame({ host: { clipboard: { writeText: async () => {} } } });
  await U.copyText("x", "链接已复制");
  assert.equal(doc.getElementById("toast").textContent, "链接已复制");
  page.close();
});

test("dialogs are named by their title, come back to the opener or its successor, and a destructive question starts on cancel", async () => {
  const { page, U, doc } = frame();
  const main = doc.getElementById("main-content");
  const draw = (ids) => { main.innerHTML = `<div class="list">${ids.map((id) => `<article data-id="${id}" tabindex="0"><button data-act="edit">编辑</button></article>`).join("")}</div>`; };
  draw(["a", "b"]);
  const edit = (id) => main.querySelector(`[data-id="${id}"] [data-act="edit"]`);
  const opener = edit("b");
  opener.focus();
  const h = U.openModal({ title: "编辑任务", onOk: () => draw(["a", "b"]) });
  assert.deepEqual([h.node.getAttribute("role"), h.node.getAttribute("aria-modal")], ["dialog", "true"]);
  assert.equal(doc.getElementById(h.node.getAttribute("aria-labelledby")).textContent, "编辑任务");
  h.node.querySelector('[data-act="ok"]').click();
  assert.notEqual(edit("b"), opener, "the list was drawn anew");
  assert.equal(doc.activeElement, edit("b"), "the same record's button takes the focus");

  // the record is gone: the first control of the nearest part still in the page
  edit("b").focus();
  U.openModal({ title: "删除", onOk: () => draw(["a"]) }).node.querySelector('[data-act="ok"]').click();
  assert.equal(doc.activeElement, main.querySelector('[data-id="a"]'));

  const answer = U.confirm({ title: "删除任务", body: "「读书」会先进回收站", danger: true });
  const q = doc.querySelector(".modal-confirm");
  assert.equal(q.getAttribute("role"), "alertdialog");
  assert.equal(doc.getElementById(q.getAttribute("aria-describedby")).textContent, "「读书」会先进回收站");
  assert.equal(doc.activeElement, q.querySelector('.modal-foot [data-act="cancel"]'), "the safe answer has the focus");
  esc(page);
  assert.equal(await answer, false);
  assert.equal(doc.activeElement, main.querySelector('[data-id="a"]'));
  page.close();
});

test("fieldError: shown at the field, described and marked invalid; typing clears it", () => {
  const { page, U, doc } = frame();
  const main = doc.getElementById("main-content");
  main.innerHTML = '<div class="field" data-field><label for="n">名称</label><input id="n" aria-describedby="hint"><p id="hint">最多 20 字</p></div><input id="bare"><span id="after"></span>';
  const input = doc.getElementById("n");
  U.fieldError(input, "先写个项目名");
  const note = main.querySelector(".field-error");
  assert.equal(note.parentNode, main.querySelector("[data-field]"));
  assert.equal(note.textContent, "先写个项目名");
  assert.deepEqual([input.getAttribute("aria-invalid"), input.getAttribute("aria-describedby")], ["true", "hint " + note.id]);
  U.fieldError(input, "这个项目已经有了");
  assert.equal(main.querySelectorAll(".field-error").length, 1, "a new message replaces the old one");
  input.dispatchEvent(new page.window.Event("input", { bubbles: true }));
  assert.equal(main.querySelector(".field-error"), null);
  assert.deepEqual([input.getAttribute("aria-invalid"), input.getAttribute("aria-describedby")], [null, "hint"]);
  const bare = doc.getElementById("bare");
  U.fieldError(bare, "请输入验证码");
  assert.equal(bare.nextElementSibling.className, "field-error", "without a container it follows the field");
  U.fieldError(bare, "");
  assert.equal(bare.nextElementSibling.id, "after");
  page.close();
});
