"use strict";
// Local settings: the record, set/subscribe, the visual application with its zoom rule, the server
// font catalogue, the synthesised sounds and launch at login.
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

const SCRIPTS = ["kit/icons.js", "kit/ui/", "data/endpoints.js", "kit/settings.js"];
const APP_HTML = '<!doctype html><html data-theme="light"><head></head><body><div class="app"></div></body></html>';

function settingsPage(options = {}) {
  const page = createPage({ html: APP_HTML, scripts: SCRIPTS, ...options });
  return { page, S: page.window.QM_SETTINGS, W: page.window };
}

test("the record: defaults, overlay of stored fields, corrupt values, cached load", () => {
  const D = {
    ballSize: 56, fontFamily: "system", fontSize: 14, language: "zh-CN", workMode: "window", ballNumber: "smart",
    nlpTime: true, nlpStrip: true, autoStart: false, soundNotify: true, soundDone: true,
  };
  for (const raw of [undefined, "{bad", "[1,2]", "null", "42", '"text"', "true"]) {
    const { page, S } = settingsPage({ storage: raw === undefined ? {} : { qimu_settings_v1: raw } });
    assert.deepEqual({ ...S.get() }, D, String(raw));
    page.close();
  }
  const { page, S, W } = settingsPage({ storage: { qimu_settings_v1: JSON.stringify({ fontSize: 16, future: "kept" }) } });
  assert.deepEqual({ ...S.get() }, { ...D, fontSize: 16, future: "kept" });
  W.localStorage.setItem("qimu_settings_v1", JSON.stringify({ fontSize: 12 }));
  assert.equal(S.getOne("fontSize"), 16, "read once per page load");
  const copy = S.get();
  copy.fontSize = 99;
  assert.equal(S.getOne("fontSize"), 16, "get gives a copy");
  assert.equal(S.BASE_FS, 14);
  assert.deepEqual(S.SYS_FONTS.map((f) => f.id), ["system", "yahei", "pingfang", "source", "segoe"]);
  page.close();
});

test("set stores, notifies with the changed keys and lets the floating ball follow", () => {
  let ballSyncs = 0;
  const { page, S, W } = settingsPage({ setup: (w) => { w.QM_BALL = { sync: () => ballSyncs++ }; } });
  const seen = [];
  S.subscribe(() => { throw new Error("broken subscriber"); });
  const off = S.subscribe((rec, changed) => seen.push([rec.workMode, rec.ballSize, changed]));
  S.set({ workMode: "float", ballSize: 56 });
  S.set({ workMode: "float" });
  assert.deepEqual(seen, [["float", 56, ["workMode"]], ["float", 56, []]]);
  assert.equal(JSON.parse(W.localStorage.getItem("qimu_settings_v1")).workMode, "float");
  assert.equal(ballSyncs, 2);
  off();
  S.set({ ballSize: 70 });
  assert.equal(seen.length, 2, "unsubscribed");
  const restarted = settingsPage({ storage: page.storageSnapshot() });
  assert.equal(restarted.S.getOne("ballSize"), 70);
  assert.equal(restarted.S.getOne("workMode"), "float");
  page.close();
  restarted.page.close();
});

test("applyVisual: font list, size, language and the zoom that keeps the window filled", () => {
  const cases = [
    [{}, "", "", 14],
    [{ fontSize: 12 }, "0.86", 1024 / 0.86, 12],
    [{ fontSize: 18 }, "1.29", 1024 / 1.29, 18],
    [{ fontSize: 14.5 }, "1.04", 1024 / 1.04, 14.5],
    [{ fontSize: "abc" }, "", "", 14],
    [{ fontSize: 300 }, "1.29", 1024 / 1.29, 18],
  ];
  for (const [patch, zoom, width, fs] of cases) {
    const { page, S, W } = settingsPage();
    S.set(patch);
    const app = page.document.querySelector(".app");
    const root = page.document.documentElement;
    assert.equal(app.style.zoom, zoom, JSON.stringify(patch));
    assert.equal(app.style.width, width === "" ? "" : `${W.innerWidth / Number(zoom)}px`, JSON.stringify(patch));
    assert.equal(W.innerWidth, 1024);
    assert.equal(root.style.fontSize, `${fs}px`);
    if (width !== "") assert.equal(app.style.height, `${W.innerHeight / Number(zoom)}px`);
    S.set({ fontSize: 14 });
    assert.equal(app.style.zoom, "", "back to 14 clears the zoom");
    assert.equal(app.style.width, "");
    page.close();
  }
  const { page, S } = settingsPage();
  const root = page.document.documentElement;
  const ZH = '"SF Pro Text", "PingFang SC", "Microsoft YaHei", system-ui, -apple-system, "Segoe UI", sans-serif';
  const EN = '"Segoe UI", system-ui, -apple-system, "PingFang SC", "Microsoft YaHei", sans-serif';
  const fonts = [
    [{ fontFamily: "system", language: "zh-CN" }, ZH, "zh-CN"],
    [{ fontFamily: "yahei" }, '"Microsoft YaHei", "PingFang SC", sans-serif, ' + ZH, "zh-CN"],
    [{ fontFamily: "segoe", language: "en-US" }, '"Segoe UI", system-ui, sans-serif, ' + EN, "en-US"],
    [{ fontFamily: "gone-font", language: "fr" }, ZH, "zh-CN"],
  ];
  for (const [patch, stack, lang] of fonts) {
    S.set(patch);
    assert.equal(S.fontStack(), stack, JSON.stringify(patch));
    assert.equal(root.getAttribute("lang"), lang);
    assert.ok(root.style.fontFamily.length > 0);
  }
  page.close();
});

function cloudStub(answer, calls) {
  return {
    getEnv: () => "http://127.0.0.1:3000/api",
    isConfigured: () => true,
    api: async (method, path) => {
      calls.push(`${method} ${path}`);
      if (answer instanceof Error) throw answer;
      return typeof answer === "function" ? answer() : answer;
    },
  };
}

test("server fonts: entries without url are not offered, faces are registered once loaded", async () => {
  const calls = [];
  const answer = {
    ok: true,
    fonts: [
      { id: "kai", name: "楷体", family: "LXGW Kai", url: "/fonts/kai.woff2", desc: "手写感" },
      { id: "nourl", name: "没有文件" },
      { id: 7, url: "https://cdn.example/7.woff2" },
      { id: "evil", family: 'x"; } body { display:none } @x{', url: '/f/a") ; b("x.woff2' },
      null,
      { url: "/no-id.woff2" },
    ],
  };
  const { page, S } = settingsPage({
    storage: { qimu_settings_v1: JSON.stringify({ fontFamily: "kai" }) },
    setup: (w) => { w.QM_CLOUD = cloudStub(answer, calls); },
  });
  S.boot();
  const fonts = await S.loadFonts();
  assert.deepEqual(fonts.slice(5).map((f) => [f.id, f.name, f.css, f.url, f.desc]), [
    ["kai", "楷体", '"LXGW Kai", "Microsoft YaHei", sans-serif', "/fonts/kai.woff2", "手写感"],
    ["7", "7", '"qm_7", "Microsoft YaHei", sans-serif', "https://cdn.example/7.woff2", ""],
    ["evil", "evil", '"x  body  display:none  @x", "Microsoft YaHei", sans-serif', '/f/a") ; b("x.woff2', ""],
  ]);
  const faces = page.document.querySelectorAll("head style#qm-font-faces");
  assert.equal(faces.length, 1);
  const css = faces[0].textContent;
  assert.match(css, /@font-face \{ font-family: "LXGW Kai"; src: url\("http:\/\/127\.0\.0\.1:3000\/fonts\/kai\.woff2"\); font-display: swap; \}/);
  assert.match(css, /font-family: "qm_7"; src: url\("https:\/\/cdn\.example\/7\.woff2"\)/);
  assert.match(css, /src: url\("http:\/\/127\.0\.0\.1:3000\/f\/a\\"\) ; b\(\\"x\.woff2"\)/, "quotes in a url stay inside the string");
  assert.equal(css.split("@font-face").length - 1, 3);
  await new Promise((r) => setTimeout(r, 0));
  assert.match(page.document.documentElement.style.fontFamily, /LXGW Kai/, "the stored server font applies once loaded");
  await S.loadFonts();
  assert.deepEqual(calls, ["GET /catalog/fonts"], "the catalogue is fetched once");
  page.close();
});

test("server fonts: unreachable, malformed or missing catalogue leaves the system fonts", async () => {
  const cases = [
    ["network error", new Error("无法连接服务端"), 1],
    ["not ok", { ok: false, error: "x" }, 1],
    ["fonts not a list", { ok: true, fonts: "abc" }, 1],
    ["not an object", "<html>", 1],
  ];
  for (const [name, answer, requests] of cases) {
    const calls = [];
    const { page, S } = settingsPage({ setup: (w) => { w.QM_CLOUD = cloudStub(answer, calls); } });
    assert.deepEqual((await S.loadFonts()).map((f) => f.id), ["system", "yahei", "pingfang", "source", "segoe"], name);
    await S.loadFonts();
    assert.equal(calls.length, requests, `${name}: an empty answer is kept until reload`);
    page.close();
  }
  const calls = [];
  const notConfigured = { ...cloudStub({ ok: true, fonts: [] }, calls), isConfigured: () => false };
  const { page, S } = settingsPage({ setup: (w) => { w.QM_CLOUD = notConfigured; } });
  assert.equal((await S.loadFonts()).length, 5);
  assert.equal(calls.length, 0, "no request without a service");
  page.close();
  const bare = settingsPage();
  assert.equal((await bare.S.loadFonts()).length, 5);
  bare.page.close();
});

// Records what the sound code asks of the Web Audio API.
function fakeAudio(log, state = "running") {
  return class FakeAudioContext {
    constructor() {
      this.currentTime = 10;
      this.state = state;
      this.destination = { dest: true };
      log.push(["context"]);
    }
    resume() { log.push(["resume"]); this.state = "running"; return Promise.resolve(); }
    createGain() {
      const gain = {
        setValueAtTime: (v, t) => log.push(["gain", "set", v, +t.toFixed(3)]),
        exponentialRampToValueAtTime: (v, t) => log.push(["gain", "ramp", v, +t.toFixed(3)]),
      };
      return { gain, connect: (d) => log.push(["gain→", d.dest ? "out" : "?"]) };
    }
    createOscillator() {
      const osc = {
        type: "",
        frequency: { setValueAtTime: (v, t) => log.push(["freq", v, +t.toFixed(3)]) },
        connect: () => log.push(["osc→gain", osc.type]),
        start: (t) => log.push(["start", +t.toFixed(3)]),
        stop: (t) => log.push(["stop", +t.toFixed(3)]),
      };
      return osc;
    }
  };
}

test("sounds: tone schedule, switches, preview and missing audio", () => {
  const log = [];
  const { page, S } = settingsPage({ setup: (w) => { w.AudioContext = fakeAudio(log, "suspended"); } });
  assert.equal(S.playSound("done"), true);
  const tone = (f, t) => [
    ["freq", f, t], ["gain", "set", 0.0001, t], ["gain", "ramp", 0.2, +(t + 0.02).toFixed(3)],
    ["gain", "ramp", 0.0001, +(t + 0.24).toFixed(3)], ["osc→gain", "sine"], ["gain→", "out"],
    ["start", t], ["stop", +(t + 0.28).toFixed(3)],
  ];
  assert.deepEqual(log, [["context"], ["resume"], ...tone(660, 10), ...tone(990, 10.15)]);
  log.length = 0;
  assert.equal(S.playSound("notify"), true);
  assert.deepEqual(log, tone(784, 10), "one context for the page, no second resume");
  log.length = 0;
  S.set({ soundDone: false });
  assert.equal(S.trigger("done"), false);
  assert.equal(log.length, 0, "switched off: silent");
  assert.equal(S.preview("done"), true, "preview plays regardless");
  assert.equal(log.filter((e) => e[0] === "start").length, 2);
  log.length = 0;
  assert.equal(S.trigger("notify"), true);
  S.set({ soundNotify: false });
  assert.equal(S.trigger("notify"), false);
  assert.equal(log.filter((e) => e[0] === "start").length, 1);
  page.close();
  const mute = settingsPage({ setup: (w) => { delete w.AudioContext; delete w.webkitAudioContext; } });
  assert.equal(mute.S.playSound("done"), false);
  assert.equal(mute.S.trigger("done"), false);
  mute.page.close();
});

test("launch at login goes through the bridge's group and reports failures", async () => {
  const none = settingsPage();
  assert.deepEqual(await none.S.applyAutoStart(true), { ok: false, reason: "no-plugin" });
  none.page.close();
  const noGroup = settingsPage({ host: { invoke: async () => null } });
  assert.deepEqual(await noGroup.S.applyAutoStart(true), { ok: false, reason: "no-plugin" });
  noGroup.page.close();
  const calls = [];
  let fail = null;
  const host = {
    autostart: {
      enable: async () => { calls.push("enable"); if (fail) throw fail; },
      disable: async () => { calls.push("disable"); if (fail) throw fail; },
    },
  };
  const { page, S } = settingsPage({ host });
  assert.deepEqual(await S.applyAutoStart(true), { ok: true });
  assert.deepEqual(await S.applyAutoStart(false), { ok: true });
  fail = "写入自启动文件失败";
  assert.deepEqual(await S.applyAutoStart(true), { ok: false, reason: "写入自启动文件失败" });
  fail = new Error("permission denied");
  assert.deepEqual(await S.applyAutoStart(false), { ok: false, reason: "permission denied" });
  assert.deepEqual(calls, ["enable", "disable", "enable", "disable"]);
  page.close();
});
