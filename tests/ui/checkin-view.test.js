"use strict";
// The check-in view in the real page (frame, store, actions, kit) in jsdom, at a fixed clock.
const test = require("node:test");
const assert = require("node:assert");
const { createAppPage } = require("./harness");

// Wednesday 4 March 2026, 10:00 local time.
const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();
const plain = (v) => JSON.parse(JSON.stringify(v));

async function open({ goals = [], setup, now = NOW } = {}) {
  const page = await createAppPage({ now, storage: { qimu_payload_v1: JSON.stringify({ goals }) }, setup });
  const w = page.window;
  w.QM_SHELL.go("checkin");
  await page.clock.tickAsync(0); // the icon catalogue's load settles
  const $ = (sel) => w.document.querySelector(sel);
  const $$ = (sel) => [...w.document.querySelectorAll(sel)];
  const click = (node) => node.dispatchEvent(new w.MouseEvent("click", { bubbles: true, cancelable: true }));


  return {
    page, w, $, $$, click,
    toast: () => $("#toast").textContent,
    goals: () => plain(w.QM_STORE.field("goals")),
    names: () => $$(".ck-card .ck-name").map((n) => n.textContent),
    card: (name) => $$(".ck-card").find((c) => c.querySelector(".ck-name").textContent === name),
    async settle() {
      await page.clock.tickAsync(0);
      await page.clock.tickAsync(0);
    },
    choose(input, file) {
      Object.defineProperty(input, "files", { value: [file], configurable: true });
      input.dispatchEvent(new w.Event("change", { bubbles: true }));
    },
  };
}

const G = (id, name, extra = {}) => ({ id, name, emoji: "🔥", target: 30, checkins: [], checkinLogs: [], created: 1, ...extra });

test("empty state, then a new goal from the dialog with the built-in icons", async () => {
  const v = await open();
  assert.strictEqual(v.$(".main-title").textContent, "打卡");
  assert.strictEqual(v.$(".main-sub").textContent, "立一个目标，每天打卡积累");
  assert.match(v.$(".main-body").textContent, /还没有打卡目标/);

  v.click(v.$(".ck-empty [data-act='new']"));
  const dialog = v.$(".modal.ck-new");
  assert.strictEqual(dialog.querySelector(".modal-title").textContent, "新建打卡目标");
  assert.strictEqual(v.w.document.activeElement, dialog.querySelector(".ck-new-name"));
  const icons = [...dialog.querySelectorAll(".ck-icon-opt")];
  assert.deepStrictEqual(icons.map((b) => b.textContent.trim()), ["坚持", "喝水", "运动", "阅读", "健身", "冥想", "写作", "早起"]);
  assert.strictEqual(dialog.querySelector(".ck-icon-opt.on").textContent.trim(), "坚持");

  v.click(dialog.querySelector("[data-act='ok']"));
  assert.strictEqual(v.toast(), "先填目标名称");
  assert.ok(v.$(".modal.ck-new"), "the dialog stays open");

  dialog.querySelector(".ck-new-name").value = "  晨跑  ";
  v.click(icons[2]);
  const range = dialog.querySelector(".ck-days-range");
  range.value = "45";
  range.dispatchEvent(new v.w.Event("input", { bubbles: true }));
  assert.strictEqual(dialog.querySelector(".ck-days-value").textContent, "45 天");
  v.click(dialog.querySelector("[data-act='ok']"));
  assert.strictEqual(v.$(".modal.ck-new"), null);
  const [goal] = v.goals();
  assert.deepStrictEqual([goal.name, goal.emoji, goal.target, goal.checkins], ["晨跑", "🏃", 45, []]);
  assert.deepStrictEqual(v.names(), ["晨跑"]);
  assert.strictEqual(v.$(".main-sub").textContent, "今日已打卡 0 / 1 个目标");
  v.page.close();
});

test("check in opens the success dialog; 完成 untouched writes no log; undo asks, removes only today", async () => {
  const v = await open({
    goals: [G("g1", "早起", { checkins: ["2026-03-02", "2026-03-03"] }), G("g2", "喝水"), { name: "没有 id" }],
  });
  assert.deepStrictEqual(v.names(), ["早起", "喝水"]);
  assert.strictEqual(v.card("早起").querySelector(".ck-streak").textContent.trim(), "2 天");

  v.click(v.card("早起").querySelector("[data-act='toggle']"));
  const dialog = v.$(".modal.ck-success");
  assert.ok(dialog, "the success dialog opens");
  assert.match(dialog.textContent, /打卡成功/);
  assert.match(dialog.textContent, /打卡日期：2026年03月04日/);
  assert.strictEqual(dialog.querySelector(".ck-note").getAttribute("placeholder"), "记录下今天的心情吧~");
  assert.deepStrictEqual(v.goals()[0].checkins, ["2026-03-02", "2026-03-03", "2026-03-04"]);
  assert.strictEqual(v.card("早起").querySelector(".ck-toggle").getAttribute("aria-pressed"), "true");
  assert.strictEqual(v.card("早起").querySelector(".ck-streak").textContent.trim(), "3 天");
  assert.strictEqual(v.$(".main-sub").textContent, "今日已打卡 1 / 2 个目标");
  v.click(dialog.querySelector("[data-act='ok']"));
  assert.deepStrictEqual(v.goals()[0].checkinLogs, [], "nothing changed: no log");
  assert.strictEqual(plain(v.w.QM_STORE.field("trace"))[0].text, "打卡：早起");

  // A log written for today, then the undo: cancelled first, then confirmed.
  v.w.QM_ACTIONS.saveCheckinLog("g1", "2026-03-04", "很早", "");
  v.click(v.card("早起").querySelector("[data-act='toggle']"));
  const ask = v.$(".modal.modal-confirm");
  assert.strictEqual(ask.querySelector(".modal-title").textContent, "取消打卡");
  assert.match(ask.textContent, /确定要撤销今天的打卡记录吗？/);
  v.click(ask.querySelector("[data-act='cancel']"));
  await v.settle();
  assert.strictEqual(v.goals()[0].checkins.length, 3);

  v.click(v.card("早起").querySelector("[data-act='toggle']"));
  v.click(v.$(".modal.modal-confirm [data-act='ok']"));
  await v.settle();
  assert.deepStrictEqual(v.goals()[0].checkins, ["2026-03-02", "2026-03-03"]);
  assert.deepStrictEqual(v.goals()[0].checkinLogs, [{ date: "2026-03-04", note: "很早", image: "" }]);
  assert.strictEqual(v.$(".modal"), null, "no success dialog after an undo");
  assert.strictEqual(v.card("早起").querySelector(".ck-toggle").getAttribute("aria-pressed"), "false");
  v.page.close();
});

test("success dialog: a prefilled photo removed is stored empty, the note kept; a note edit is trimmed", async () => {
  const log = { date: "2026-03-04", note: "跑了 5 公里", image: "/uploads/checkin/a.jpg" };
  const v = await open({ goals: [G("g1", "跑步", { checkinLogs: [log] })] });
  v.click(v.card("跑步").querySelector("[data-act='toggle']"));
  let dialog = v.$(".modal.ck-success");
  assert.strictEqual(dialog.querySelector(".ck-note").value, "跑了 5 公里");
  assert.match(dialog.querySelector(".ck-thumb img").getAttribute("src"), /\/uploads\/checkin\/a\.jpg$/);
  v.click(dialog.querySelector("[data-slot='remove']"));
  assert.ok(dialog.querySelector(".ck-slot.empty"), "the slot is empty again");
  v.click(dialog.querySelector("[data-act='ok']"));
  assert.deepStrictEqual(v.goals()[0].checkinLogs, [{ date: "2026-03-04", note: "跑了 5 公里", image: "" }]);

  // Undo and check in again: the dialog opens with the kept log.
  v.click(v.card("跑步").querySelector("[data-act='toggle']"));
  v.click(v.$(".modal.modal-confirm [data-act='ok']"));
  await v.settle();
  v.click(v.card("跑步").querySelector("[data-act='toggle']"));
  dialog = v.$(".modal.ck-success");
  dialog.querySelector(".ck-note").value = "  今天很累  ";
  v.click(dialog.querySelector("[data-act='ok']"));
  assert.deepStrictEqual(v.goals()[0].checkinLogs, [{ date: "2026-03-04", note: "今天很累", image: "" }]);
  v.page.close();
});

test("without a service a chosen photo fails with a toast and the slot stays as it was", async () => {
  const v = await open({ goals: [G("g1", "跑步")] });
  v.click(v.card("跑步").querySelector("[data-act='toggle']"));
  const dialog = v.$(".modal.ck-success");
  const input = dialog.querySelector(".ck-file");
  let opened = 0;
  input.click = () => opened++;
  v.click(dialog.querySelector("[data-slot='pick']"));
  assert.strictEqual(opened, 1, "the slot opens the file chooser");
  v.choose(input, new v.w.File(["x"], "a.png", { type: "image/png" }));
  await v.settle();
  assert.strictEqual(v.toast(), "图片没能上传：还没连接服务端");
  assert.ok(dialog.querySelector(".ck-slot.empty"));
  v.click(dialog.querySelector("[data-act='ok']"));
  assert.deepStrictEqual(v.goals()[0].checkinLogs, []);
  v.page.close();
});

test("delete goes to the trash without asking; goals of other clients draw without errors", async () => {
  const v = await open({
    goals: [
      G("g1", "读书", { target: "20", checkins: ["2026-03-04", "2026-03-04", "坏"] }),
      { id: "g2", name: "<img src=x onerror=alert(1)>", target: -3, checkins: "2026-03-04", checkinLogs: { a: 1 } },
      { id: 7, name: 123, emoji: null, checkins: [20260304, null], theirs: { keep: true } },
    ],
  });
  assert.deepStrictEqual(v.names(), ["读书", "<img src=x onerror=alert(1)>", "123"]);
  assert.strictEqual(v.$$(".ck-card img").length, 0, "markup in a name stays text");
  assert.deepStrictEqual(v.$$(".ck-count").map((n) => n.textContent), ["2 / 20 天", "0 / 0 天", "0 / 0 天"]);
  assert.strictEqual(v.$$(".ck-bar span")[1].getAttribute("style"), "width:0%");

  // A numeric id from another client still checks in, keeping that client's keys.
  v.click(v.card("123").querySelector("[data-act='toggle']"));
  v.click(v.$(".modal.ck-success [data-act='ok']"));
  const numeric = v.goals().find((g) => g.id === 7);
  assert.deepStrictEqual([numeric.checkins, numeric.theirs], [[20260304, null, "2026-03-04"], { keep: true }]);

  const del = v.card("读书").querySelector("[data-act='delete']");
  del.focus();
  v.click(del);
  assert.strictEqual(v.toast(), "已删除，可在回收站恢复");
  assert.deepStrictEqual(v.names(), ["<img src=x onerror=alert(1)>", "123"]);
  const [entry] = plain(v.w.QM_STORE.field("trash"));
  assert.deepStrictEqual([entry.kind, entry.title, entry.payload.id], ["goal", "读书", "g1"]);
  assert.strictEqual(v.w.document.activeElement.dataset.act, "toggle", "the focus moves to the card that took its place");
  assert.deepStrictEqual(v.page.errors, []);
  v.page.close();
});

test("server icon catalogue: pictures on cards and in the grid, broken ones fall back", async () => {
  const icons = [
    { emoji: "🏃", name: "跑步", image: "/uploads/icons/run.png" },
    { emoji: "🍎", name: "水果", image: "/uploads/icons/apple.png" },
  ];
  const calls = [];
  const v = await open({
    goals: [G("g1", "跑步", { emoji: "🏃" }), G("g2", "喝水", { emoji: "💧" })],
    setup(w) {
      w.addEventListener("DOMContentLoaded", () => {
        w.QM_CLOUD.isConfigured = () => true;
        w.QM_CLOUD.api = async (method, path) => {
          calls.push(`${method} ${path}`);
          return { ok: true, icons };
        };
      });
    },
  });
  assert.deepStrictEqual(calls, ["GET /catalog/checkin-icons"]);
  const pic = v.card("跑步").querySelector("img.ck-pic");
  assert.match(pic.getAttribute("src"), /^http:\/\/127\.0\.0\.1:3000\/uploads\/icons\/run\.png$/);
  assert.ok(v.card("喝水").querySelector(".ck-icon svg"), "an emoji without a picture keeps its line icon");

  v.click(v.$(".main-actions .btn"));
  const grid = v.$(".modal.ck-new .ck-icons");
  assert.deepStrictEqual([...grid.querySelectorAll(".ck-icon-name")].map((n) => n.textContent), ["跑步", "水果"]);
  const apple = grid.querySelectorAll("img.ck-pic")[1];
  apple.dispatchEvent(new v.w.Event("error"));
  assert.strictEqual(apple.hidden, true, "a broken picture in the grid is hidden, its name stays");
  v.click(v.$(".modal.ck-new [data-act='cancel']"));

  v.card("跑步").querySelector("img.ck-pic").dispatchEvent(new v.w.Event("error"));
  assert.ok(v.card("跑步").querySelector(".ck-icon svg"), "a broken picture on a card gives way to the line icon");
  v.w.QM_SHELL.go("todo");
  v.w.QM_SHELL.go("checkin");
  assert.strictEqual(v.card("跑步").querySelector("img"), null, "and is not tried again in this run");
  assert.deepStrictEqual(calls.length, 1, "the catalogue loads once per run");
  v.page.close();
});

test("at midnight the open view moves on to the new day", async () => {
  const v = await open({ goals: [G("g1", "早起", { checkins: ["2026-03-04"] })], now: new Date(2026, 2, 4, 23, 59, 30).getTime() });
  assert.strictEqual(v.card("早起").querySelector(".ck-toggle").getAttribute("aria-pressed"), "true");
  await v.page.clock.tickAsync(90000);
  assert.strictEqual(v.card("早起").querySelector(".ck-toggle").getAttribute("aria-pressed"), "false");
  assert.strictEqual(v.$(".main-sub").textContent, "今日已打卡 0 / 1 个目标");
  assert.strictEqual(v.card("早起").querySelector(".ck-streak").textContent.trim(), "1 天", "yesterday still counts");
  v.page.close();
});
