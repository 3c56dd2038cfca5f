"use strict";
// The pomodoro module in the real page (jsdom, fake clock): the countdown and the stopwatch driven
// through their buttons, what they record, the settings popover, task binding, the stopwatch on
// the floating ball while another module is shown, the statistics view, and damaged stored data.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createAppPage } = require("./harness");
const { fakeHost } = require("./ball-host");

const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();
const MIN = 60000;
const plain = (v) => JSON.parse(JSON.stringify(v));
const flush = async () => {
  for (let i = 0; i < 10; i++) await new Promise((resolve) => setImmediate(resolve));
};

async function openPomodoro({ storage = {}, host } = {}) {
  const tones = [];
  const page = await createAppPage({
    now: NOW,
    host,
    storage,
    setup(w) {
      // Records each tone: its pitch and when it starts and stops.
      w.AudioContext = class {
        constructor() { this.currentTime = 0; this.destination = {}; }
        createOscillator() {
          const o = { frequency: {}, connect() {}, start() { tones.push(o.frequency.value); }, stop(t) { o.stopAt = t; } };
          return o;
        }
        createGain() { return { gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect() {} }; }
        close() { return Promise.resolve(); }
      };
    },
  });
  const w = page.window;
  const toasts = [];
  const toast = w.QM_UI.toast;
  w.QM_UI.toast = (text) => {
    toasts.push(text);
    return toast(text);
  };
  w.QM_SHELL.go("pomodoro");
  const body = page.document.getElementById("main-content");
  const q = (sel) => body.querySelector(sel);
  const click = (act, extra = "") => {
    const el = page.document.querySelector(`[data-act="${act}"]${extra}`);
    assert.ok(el, `a control ${act}${extra}`);
    el.focus(); // as a real click does
    el.click();
  };
  const pomodoro = () => plain(w.QM_STORE.field("pomodoro"));
  const local = () => JSON.parse(w.localStorage.getItem("qimu_pomodoro_local") || "{}");
  return { page, w, body, q, click, toasts, tones, pomodoro, local, tick: (ms) => page.clock.tick(ms) };
}

test("a countdown left to run out records one focus session of 25 minutes", async () => {
  const p = await openPomodoro();
  assert.equal(p.q(".pomo-digits").textContent, "25:00");
  p.click("primary");
  assert.equal(p.q(".pomo-primary").textContent, "暂停");
  p.tick(10 * MIN + 400);
  assert.equal(p.q(".pomo-digits").textContent, "14:59");
  p.tick(15 * MIN);
  p.tick(10 * MIN);
  const { sessions } = p.pomodoro();
  assert.equal(sessions.length, 1, "recorded once");
  assert.deepEqual({ ...sessions[0], id: "" }, { id: "", at: NOW + 25 * MIN, min: 25, type: "focus" });
  assert.deepEqual(p.toasts, ["番茄完成 · 25 分钟"]);
  assert.deepEqual(p.tones, [880]);
  assert.equal(p.q(".pomo-digits").textContent, "25:00");
  assert.equal(p.q(".pomo-primary").textContent, "开始");
  assert.deepEqual(p.page.errors, []);
  p.page.close();
});

test("how long a finished timing is recorded", async () => {
  const cases = [
    { ms: 29 * 1000, toast: "不足 1 分钟，没有记录", min: null },
    { ms: 30 * 1000, toast: "已记录 · 1 分钟", min: 1 },
    { ms: 12 * MIN + 20000, toast: "已记录 · 12 分钟", min: 12, mode: "stopwatch" },
  ];
  for (const c of cases) {
    const p = await openPomodoro();
    if (c.mode) p.click("mode", `[data-mode="${c.mode}"]`);
    p.click("finish");
    assert.deepEqual(p.toasts, ["还没开始计时"]);
    p.click("primary");
    p.tick(c.ms);
    p.click("finish");
    assert.equal(p.toasts.at(-1), c.toast);
    const sessions = p.pomodoro() ? p.pomodoro().sessions || [] : [];
    assert.deepEqual(sessions.map((s) => [s.min, s.type]), c.min ? [[c.min, c.mode ? "break" : "focus"]] : []);
    assert.equal(p.tones.length, c.min ? 1 : 0);
    p.page.close();
  }
});

test("pauses are counted on this machine and moved to the recorded session", async () => {
  const p = await openPomodoro();
  p.click("primary");
  const provisional = Object.keys(p.local())[0];
  assert.deepEqual(p.local()[provisional], { pauseCount: 0, pauseMs: 0 });
  p.tick(60000);
  p.click("primary");
  assert.equal(p.q(".pomo-primary").textContent, "继续");
  p.tick(10000);
  assert.equal(p.q(".pomo-digits").textContent, "24:00", "a pause stops the clock");
  p.click("primary");
  p.tick(60000);
  p.click("primary");
  p.tick(20000);
  p.click("finish"); // while paused: the open pause counts too
  const [session] = p.pomodoro().sessions;
  assert.equal(session.min, 2);
  assert.deepEqual(p.local(), { [session.id]: { pauseCount: 2, pauseMs: 30000 } });
  p.page.close();
});

test("the focus length from the settings applies to a running countdown at once", async () => {
  const synced = { sessions: [{ id: "old", at: 1, min: 25, type: "focus", mood: "🙂" }], mobileOnly: { a: 1 }, focusMin: 25 };
  const p = await openPomodoro({ storage: { qimu_payload_v1: JSON.stringify({ pomodoro: synced }) } });
  const pick = (key, value) => {
    p.click("set-open", `[data-key="${key}"]`);
    p.click("set-pick", `[data-key="${key}"][data-value="${value}"]`);
  };
  p.click("primary");
  p.tick(20 * MIN);
  p.click("settings");
  assert.ok(p.page.document.querySelector(".pomo-set"), "the popover is open");
  pick("focusMin", 45);
  assert.equal(p.q(".pomo-digits").textContent, "25:00", "45 − 20 minutes left");
  assert.ok(p.page.document.querySelector(".pomo-set"), "it stays open while values are picked");
  assert.equal(p.page.document.querySelector('[data-key="focusMin"] span').textContent, "45 分钟");
  pick("roundsPerLong", 2);
  assert.deepEqual(p.toasts, ["已保存", "已保存"]);
  assert.deepEqual(JSON.parse(p.w.localStorage.getItem("qimu_pomodoro_prefs")),
    { focusMin: 45, shortBreakMin: 5, longBreakMin: 15, roundsPerLong: 2, focusPresets: [15, 25, 45, 60] });
  const stored = p.pomodoro();
  assert.deepEqual([stored.focusMin, stored.roundsPerLong, stored.mobileOnly, stored.sessions],
    [45, 2, { a: 1 }, synced.sessions], "other keys and the sessions are kept");

  // Below the time already used: the next tick ends it as a natural end.
  pick("focusMin", 15);
  p.tick(250);
  assert.equal(p.toasts.at(-1), "番茄完成 · 20 分钟");
  assert.equal(p.pomodoro().sessions.length, 2);
  assert.equal(p.pomodoro().mobileOnly.a, 1);
  p.page.close();
});

test("the stopwatch passes an hour: 60:00 and beyond, the ring starting a new turn", async () => {
  const p = await openPomodoro();
  p.click("mode", '[data-mode="stopwatch"]');
  p.click("primary");
  p.tick(60 * MIN);
  assert.equal(p.q(".pomo-digits").textContent, "60:00");
  assert.equal(p.q(".pomo-ring-arc").getAttribute("visibility"), "hidden");
  p.tick(65 * MIN + 7000);
  assert.equal(p.q(".pomo-digits").textContent, "125:07");
  const dash = Number(p.q(".pomo-ring-arc").getAttribute("stroke-dasharray"));
  const offset = Number(p.q(".pomo-ring-arc").getAttribute("stroke-dashoffset"));
  assert.ok(Math.abs(1 - offset / dash - (5 * MIN + 7000) / (60 * MIN)) < 0.001);
  p.page.close();
});

test("binding a task: the drop-down, the label, and a task deleted before recording", async () => {
  const todos = [
    { id: "t1", title: "写周报", done: false, date: "2026-03-05", created: 1 },
    { id: "t2", title: "", done: false, created: 2 },
    { id: "t3", title: "已完成", done: true },
  ];
  const p = await openPomodoro({ storage: { qimu_payload_v1: JSON.stringify({ todos }) } });
  p.click("bind");
  const rows = [...p.page.document.querySelectorAll(".dropdown-menu .dd-item")].map((r) => r.textContent);
  assert.deepEqual(rows, ["不绑定任务", "写周报", "(无标题)"]);
  p.page.document.querySelectorAll(".dropdown-menu .dd-item")[1].click();
  assert.equal(p.q(".pomo-bind").textContent.trim(), "专注：写周报");
  assert.equal(p.page.document.activeElement, p.q(".pomo-bind"), "focus back on the button");

  p.click("primary");
  p.tick(2 * MIN);
  p.click("finish");
  assert.deepEqual([p.pomodoro().sessions[0].todoId, p.pomodoro().sessions[0].title], ["t1", "写周报"]);

  p.click("primary");
  p.tick(2 * MIN);
  p.w.QM_ACTIONS.deleteTodo("t1");
  p.click("finish");
  const second = p.pomodoro().sessions[1];
  assert.equal("todoId" in second || "title" in second, false);

  p.w.QM_ACTIONS.deleteTodo("t2");
  p.click("bind");
  assert.equal(p.toasts.at(-1), "没有未完成的任务可以绑定");
  p.page.close();
});

test("a mode switch or leaving the module drops the timing under way", async () => {
  const p = await openPomodoro();
  p.click("primary");
  p.tick(5 * MIN);
  p.click("mode", '[data-mode="focus"]'); // the mode already shown: nothing
  assert.equal(p.q(".pomo-primary").textContent, "暂停");
  p.click("mode", '[data-mode="stopwatch"]');
  await flush();
  assert.deepEqual(p.toasts, ["已切换模式，当前计时被重置"]);
  assert.equal(p.q(".pomo-digits").textContent, "00:00");
  p.click("primary");
  p.tick(3 * MIN);
  p.w.QM_SHELL.go("todo");
  p.w.QM_SHELL.go("pomodoro");
  assert.equal(p.q(".pomo-primary").textContent, "开始");
  assert.equal(p.q(".pomo-digits").textContent, "00:00");
  assert.equal(p.pomodoro(), null, "nothing recorded");
  p.page.close();
});

test("the stopwatch on the floating ball keeps running in other modules", async () => {
  const host = fakeHost();
  const p = await openPomodoro({ host });
  const timers = () => host.emitted.filter((e) => e.name === "qm:ball" && e.payload.timer).map((e) => e.payload.timer);
  p.click("mode", '[data-mode="stopwatch"]');
  const toggle = p.q('[data-act="float"]');
  assert.equal(toggle.getAttribute("role"), "switch");
  toggle.checked = true;
  toggle.dispatchEvent(new p.w.Event("change", { bubbles: true }));
  await flush();
  assert.deepEqual(host.log.slice(0, 1), ["create:ball"]);
  assert.equal(p.toasts.at(-1), "悬浮球已开启，离开页面计时也会继续");
  assert.equal(p.q('[data-act="float"]').checked, true);
  p.tick(300); // the new ball's page is sent the state once more

  p.click("primary");
  assert.deepEqual(timers().at(-1), { on: true, text: "00:00", running: true });
  p.w.QM_SHELL.go("todo");
  const sent = timers().length;
  p.tick(3250); // the ticker's beat may lag a second's start by up to 250 ms
  assert.deepEqual(timers().slice(sent).map((t) => t.text), ["00:01", "00:02", "00:03"], "one push a second");
  p.tick(100 * MIN);
  assert.equal(timers().at(-1).text, "100:03");

  p.w.QM_SHELL.go("pomodoro");
  assert.equal(p.q(".pomo-digits").textContent, "100:03");
  p.click("primary"); // pause: forced push
  assert.deepEqual(timers().at(-1), { on: true, text: "100:03", running: false });
  p.click("finish");
  assert.deepEqual(timers().at(-1), { on: true, text: "100:03", running: false }, "the final time stays");

  const toggleOff = p.q('[data-act="float"]');
  toggleOff.checked = false;
  toggleOff.dispatchEvent(new p.w.Event("change", { bubbles: true }));
  await flush();
  assert.equal(host.emitted.at(-1).payload.timer, undefined);
  assert.equal(host.log.at(-1), "close:ball", "window mode: the ball goes");
  p.page.close();
});

test("without the desktop shell the ball switch falls back", async () => {
  const p = await openPomodoro();
  p.click("mode", '[data-mode="stopwatch"]');
  const toggle = p.q('[data-act="float"]');
  toggle.checked = true;
  toggle.dispatchEvent(new p.w.Event("change", { bubbles: true }));
  await flush();
  assert.equal(p.toasts.at(-1), "当前环境不支持悬浮球");
  assert.equal(p.q('[data-act="float"]').checked, false);
  p.page.close();
});

test("the statistics view: ranges, pager, toolbar and redraws on data changes", async () => {
  const at = (m, d, h) => new Date(2026, m - 1, d, h).getTime();
  const sessions = [
    { id: "a", at: at(3, 4, 9), min: 25, type: "focus" },
    { id: "b", at: at(2, 27, 9), min: 50, type: "focus" },
    { id: "c", at: at(2, 3, 9), min: 25, type: "focus" },
  ];
  const p = await openPomodoro({ storage: { qimu_payload_v1: JSON.stringify({ pomodoro: { sessions } }) } });
  p.click("stats");
  assert.equal(p.page.document.activeElement, p.q('[data-act="back"]'));
  const caption = () => p.q(".pomo-caption").textContent;
  const value = (i) => p.q(`.pomo-cards .pomo-card:nth-child(${i}) .pomo-card-value`).textContent;
  assert.equal(caption(), "2.26 – 3.4 · 暂无本机暂停记录");
  assert.deepEqual([value(1), value(2), value(3)], ["2", "1h15m", "100%"]);
  assert.equal(p.body.querySelectorAll(".pomo-chart").length, 2);
  // The keyboard reaches every bucket's tip: label in bold, the value with its unit right after.
  const chart = p.q('.pomo-chart[data-chart="min"] .qc-line');
  chart.focus();
  chart.dispatchEvent(new p.w.KeyboardEvent("keydown", { key: "End", bubbles: true }));
  assert.equal(chart.querySelector(".qc-tip").innerHTML, "<b>3.4</b> 25分");
  assert.equal(chart.querySelector("stop").getAttribute("stop-opacity"), "0.28", "the area fades from 28 %");

  p.click("prev");
  assert.equal(caption(), "2.19 – 2.25 · 暂无本机暂停记录");
  p.click("range", '[data-range="月"]');
  assert.equal(caption(), "1日 – 28日 · 暂无本机暂停记录", "the anchor is kept across range tabs");
  assert.equal(value(1), "2");
  p.click("today");
  assert.equal(caption(), "1日 – 31日 · 暂无本机暂停记录");
  p.click("range", '[data-range="日"]');
  assert.equal(caption(), "00:00 – 21:00 · 暂无本机暂停记录");
  assert.equal(p.page.document.activeElement, p.q('[data-range="日"]'), "focus stays on the tab");

  // A change of the data redraws the figures.
  p.w.QM_ACTIONS.commit({ pomodoro: { sessions: sessions.concat([{ id: "d", at: at(3, 4, 1), min: 5, type: "focus" }]) } });
  assert.equal(value(1), "2");

  p.click("tags");
  assert.equal(p.toasts.at(-1), "番茄统计里没有标签维度，先在「清单」里用标签组织任务");
  p.click("lists");
  const items = [...p.page.document.querySelectorAll(".dropdown-menu .dd-item")];
  assert.deepEqual(items.map((i) => [i.textContent, i.classList.contains("disabled")]), [["全部", false], ["未完成", true]]);
  assert.equal(items[1].title, "番茄统计按条记录汇总，暂不支持按清单过滤");
  p.click("refresh");
  await flush();
  assert.deepEqual(p.toasts.slice(-2), ["正在拉取云端数据…", "云端读取失败，稍后再试"], "sync is off in this page");

  p.click("back");
  assert.ok(p.q(".pomo-digits"));
  p.page.close();
});

test("damaged stored data falls back and loses nothing of other clients", async () => {
  const storage = {
    qimu_payload_v1: JSON.stringify({ pomodoro: { sessions: "not a list", focusMin: 1e9, shortBreakMin: "x", keepMe: [1, 2] } }),
    qimu_pomodoro_prefs: "{broken",
    qimu_pomodoro_local: "[1,2,3]",
  };
  const p = await openPomodoro({ storage });
  assert.equal(p.q(".pomo-digits").textContent, "25:00");
  p.click("stats");
  assert.equal(p.q(".pomo-card-value").textContent, "0");
  p.click("back");
  p.click("primary");
  p.tick(3 * MIN);
  p.click("finish");
  const stored = p.pomodoro();
  assert.deepEqual(stored.keepMe, [1, 2]);
  assert.deepEqual([stored.sessions.length, stored.focusMin, stored.shortBreakMin], [1, 25, 5]);
  assert.deepEqual(Object.values(p.local()), [{ pauseCount: 0, pauseMs: 0 }]);
  assert.deepEqual(p.page.errors, []);
  p.page.close();
});
