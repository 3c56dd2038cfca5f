"use strict";
// The member center in the real page against answers of a stand-in session: the three reads with
// independent fallbacks, plans from the catalogue, the exchange and its checks.
const test = require("node:test");
const assert = require("node:assert");
const { createAppPage } = require("./harness");

const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();

async function open(answers, extra = {}) {
  const page = await createAppPage({ now: NOW });
  const w = page.window;
  const calls = [];
  Object.assign(w.QM_CLOUD, {
    isConfigured: () => true,
    api: async (method, path) => {
      calls.push(method + " " + path);
      const a = answers[path];
      if (a instanceof Error || a === undefined) throw a || new Error("offline");
      return a;
    },
    getPointLogs: async () => extra.logs || { ok: true, logs: [] },
    redeemPoints: async (days) => {
      calls.push("redeem " + days);
      return extra.redeem || { ok: false, error: "" };
    },
    getPoints: async () => ({ ok: true, points: 0 }),
  });
  const flush = () => page.clock.tickAsync(20);
  const $ = (s) => w.document.querySelector(s);
  const $$ = (s) => [...w.document.querySelectorAll(s)];
  const click = async (node) => {
    node.dispatchEvent(new w.MouseEvent("click", { bubbles: true }));
    await flush();
  };
  w.QM_MODULES.member.open();
  await flush();
  return { page, w, $, $$, click, flush, calls, text: (s) => $(s).textContent.replace(/\s+/g, " ").trim(), toast: () => $("#toast").textContent };
}

const ME = { ok: true, member: { tier: "pro", active: true, daysLeft: 12, expiresAt: 1 }, points: 50 };
const CONFIG = { ok: true, config: { enabled: true, exchangeRate: 10 } };

test("reads fail independently: a bad membership answer keeps the defaults, the catalogue still applies", async () => {
  const v = await open({
    "/member/me": { ok: true, member: "<b>x</b>", points: "many" },
    "/catalog/points-config": new Error("500"),
    "/catalog/membership": { ok: true, tiers: [{ id: "pro", price: 19.9, enabled: false }, { id: "yearly", price: 19.9 }, { id: "lifetime", price: 888 }] },
  });
  assert.strictEqual(v.text(".mb-status-name"), "未开通会员");
  assert.match(v.text(".mb-points-card"), /0 积分 · 兑换暂未开放/);
  assert.deepStrictEqual(v.$$(".mb-plan-name").map((n) => n.textContent), ["年度会员", "终身会员"]);
  assert.match(v.text(".mb-plan.on"), /¥19.90/);
  await v.click(v.$(".mb-buy"));
  assert.strictEqual(v.toast(), "开通 年度会员（¥19.90）· 支付通道将在 v0.3 接入");
  // Closed exchange: greyed choices, both buttons disabled, "—" for the days.
  await v.click(v.$("[data-act=points]"));
  assert.ok(v.$$(".mb-choice").every((b) => b.disabled));
  assert.ok(v.$("[data-act=redeem]").disabled && v.$("[data-act=custom]").disabled);
  assert.match(v.text(".mb-balance-card"), /折合会员天数：—/);
});

test("status texts, shortage without a request, a failed and a successful exchange", async () => {
  const v = await open({ "/member/me": ME, "/catalog/points-config": CONFIG, "/catalog/membership": { ok: true, tiers: [] } }, {
    logs: { ok: true, logs: [{ at: NOW, delta: 0, balance: 50, action: "admin.adjust", reason: "<i>补偿</i>" }, { at: NOW, delta: -20, balance: 30, action: "odd.code" }] },
    redeem: { ok: true, points: 10, member: { tier: "pro", active: true, daysLeft: 16 } },
  });
  assert.strictEqual(v.text(".mb-status-name"), "高级会员");
  assert.strictEqual(v.text(".mb-status .mb-sub"), "剩余 12 天 · 全部会员特权已解锁");
  assert.strictEqual(v.$$(".mb-plan").length, 3, "an empty catalogue shows the built-in plans");
  await v.click(v.$("[data-act=points]"));
  assert.match(v.text(".mb-balance-card"), /折合会员天数：5 天/);
  assert.deepStrictEqual(v.$$(".mb-history tbody tr").map((r) => r.textContent.replace(/\s+/g, "")),
    ["2026-03-0410:00后台调整<i>补偿</i>+050", "2026-03-0410:00odd.code-2030"]);
  await v.click(v.$("[data-act=redeem]")); // 7 days × 10 = 70 > 50
  assert.strictEqual(v.toast(), "积分不足：兑换 7 天需 70 积分，当前 50 分");
  assert.ok(!v.calls.some((c) => c.startsWith("redeem")));
  // Custom days: out of range keeps the dialog, 4 days asks for confirmation and redeems.
  await v.click(v.$("[data-act=custom]"));
  const input = v.$(".mb-custom-days");
  input.value = "400";
  await v.click(v.$(".mb-custom [data-act=ok]"));
  assert.strictEqual(v.toast(), "请输入 1-365 之间的整数");
  input.value = "4";
  await v.click(v.$(".mb-custom [data-act=ok]"));
  assert.match(v.$(".modal-confirm .confirm-text").innerHTML, /^兑换 4 天会员<br>所需积分：40 分<br>兑换后余额：10 分$/);
  await v.click(v.$(".modal-confirm [data-act=ok]"));
  assert.ok(v.calls.includes("redeem 4"));
  assert.strictEqual(v.toast(), "兑换成功：已到账 4 天会员");
  assert.match(v.text(".mb-balance-card"), /10 分/);
  assert.deepStrictEqual(v.page.errors, []);
});

test("an exchange the server refuses shows its message and re-enables the buttons", async () => {
  const v = await open({ "/member/me": ME, "/catalog/points-config": CONFIG, "/catalog/membership": null }, {
    redeem: { ok: false, error: "积分余额不足" },
  });
  v.w.QM_CLOUD.api = async (m, p) => (p === "/member/me" ? { ...ME, points: 500 } : CONFIG);
  v.w.QM_SHELL.go("todo");
  v.w.QM_MODULES.member.gotoPoints();
  await v.flush();
  await v.click(v.$("[data-act=redeem]"));
  await v.click(v.$(".modal-confirm [data-act=ok]"));
  assert.strictEqual(v.toast(), "兑换失败：积分余额不足");
  assert.ok(!v.$("[data-act=redeem]").disabled);
});
