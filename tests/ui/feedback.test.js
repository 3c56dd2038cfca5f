"use strict";
// Feedback: the local refusals, the typed values surviving redraws and failures, one request at a time.
const test = require("node:test");
const assert = require("node:assert");
const { createAppPage } = require("./harness");

const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();

async function open({ configured = true, answer } = {}) {
  const page = await createAppPage({ now: NOW });
  const w = page.window;
  const sent = [];
  let release = null;
  Object.assign(w.QM_CLOUD, {
    isConfigured: () => configured,
    api: (method, path, body) => {
      sent.push([path, JSON.parse(JSON.stringify(body))]);
      return new Promise((resolve, reject) => {
        release = () => (answer instanceof Error ? reject(answer) : resolve(answer));
      });
    },
  });
  w.QM_SHELL.go("feedback");
  const $ = (s) => w.document.querySelector(s);
  const flush = () => page.clock.tickAsync(20);
  const type = (sel, value) => {
    $(sel).value = value;
    $(sel).dispatchEvent(new w.Event("input", { bubbles: true }));
  };
  const submit = async () => {
    $(".fb").dispatchEvent(new w.Event("submit", { bubbles: true, cancelable: true }));
    await flush();
  };
  return { page, w, $, sent, type, submit, flush, answer: async () => { release(); await flush(); }, toast: () => $("#toast").textContent };
}

test("limits, a blank description refused locally, offline keeps the typed values", async () => {
  const v = await open({ configured: false });
  assert.strictEqual(v.$(".fb-text").maxLength, 2000);
  assert.strictEqual(v.$(".fb-contact").maxLength, 200);
  assert.strictEqual(v.$(".fb-chip.on").textContent, "功能建议");
  v.type(".fb-text", "   ");
  await v.submit();
  assert.strictEqual(v.toast(), "请先写下您的建议或遇到的问题");
  assert.strictEqual(v.w.document.activeElement, v.$(".fb-text"));
  v.type(".fb-text", "同步<b>慢</b>");
  v.type(".fb-contact", "wx: qimu");
  v.$("[data-kind=bug]").click();
  await v.flush();
  assert.strictEqual(v.$(".fb-chip.on").textContent, "Bug反馈");
  assert.strictEqual(v.$(".fb-text").value, "同步<b>慢</b>", "changing the type keeps the text");
  await v.submit();
  assert.strictEqual(v.toast(), "网络不通，请检查网络后重试");
  assert.deepStrictEqual(v.sent, []);
  assert.strictEqual(v.$(".fb-contact").value, "wx: qimu");
});

test("one request while sending; the server's refusal and a failed request keep the form", async () => {
  for (const [answer, toast] of [
    [{ ok: false, message: "反馈太频繁" }, "反馈太频繁"],
    [{ ok: false, error: "TOO_LONG" }, "TOO_LONG"],
    [{ __status: 500 }, "提交失败，请稍后再试"],
    [new Error("offline"), "网络不通，请检查网络后重试"],
  ]) {
    const v = await open({ answer });
    v.type(".fb-text", "  建议加个深色模式 ");
    await v.submit();
    assert.ok(v.$(".fb-submit .spinner"));
    await v.submit();
    assert.strictEqual(v.sent.length, 1, "a second click sends nothing");
    assert.deepStrictEqual(v.sent[0], ["/feedback/submit", { kind: "feature", text: "建议加个深色模式", contact: "" }]);
    await v.answer();
    assert.strictEqual(v.toast(), toast);
    assert.strictEqual(v.$(".fb-text").value, "  建议加个深色模式 ");
    assert.strictEqual(v.$(".fb-submit .spinner"), null);
  }
});

test("success thanks the user and leaves for the user center", async () => {
  const v = await open({ answer: { ok: true } });
  const opened = [];
  v.w.QM_MODULES.usercenter = { open: (tab) => opened.push(tab) };
  v.type(".fb-text", "很好用");
  await v.submit();
  await v.answer();
  assert.strictEqual(v.toast(), "感谢您的反馈");
  assert.deepStrictEqual(opened, ["myinfo"]);
});
