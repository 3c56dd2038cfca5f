"use strict";
// Shared fixtures of the title bar, login and avatar tests: the real page body and kit, a stand-in
// window bridge that records calls, and a cloud session whose answers the test releases by hand.
const { createPage, indexHtml } = require("./harness");

// The kit that every piece here draws with, and the server's readers they ask through; the pieces
// under test come on top.
const KIT = ["kit/icons.js", "kit/ui/", "data/endpoints.js"];

/** A window bridge of the host, recording every call; `maximized` follows toggleMaximize. */
function fakeHost({ maximized = false, failing = false } = {}) {
  const calls = [];
  const state = { maximized, resized: null };
  const op = (name, fn) => async (...args) => {
    calls.push([name, ...args]);
    if (failing) throw "window operation failed";
    return fn ? fn(...args) : undefined;
  };
  const win = {
    label: "main",
    minimize: op("minimize"),
    close: op("close"),
    toggleMaximize: op("toggleMaximize", () => { state.maximized = !state.maximized; }),
    isMaximized: op("isMaximized", () => state.maximized),
    setAlwaysOnTop: op("setAlwaysOnTop"),
    onResized: async (handler) => { state.resized = handler; return () => {}; },
  };
  return { host: { window: { current: () => win } }, calls, state, names: () => calls.map((c) => c[0]) };
}

/**
 * A cloud session whose requests wait until the test answers them:
 * `cloud.pending("sendPhone")` gives the oldest open request { args, resolve }.
 */
function manualCloud({ account = false, env = "http://127.0.0.1:3000/api", enabled = true } = {}) {
  const queue = [];
  const request = (name) => (...args) =>
    new Promise((resolve) => queue.push({ name, args, resolve }));
  const cloud = {
    DEFAULT_ENV: "http://127.0.0.1:3000/api",
    env,
    account,
    enabled,
    accountUser: account ? "demo" : null,
    setEnvCalls: [],
    isConfigured: () => !!cloud.env,
    isAccount: () => cloud.account,
    isEnabled: () => cloud.enabled,
    getEnv: () => cloud.env,
    getAccountUser: () => cloud.accountUser,
    setEnv(v) { cloud.setEnvCalls.push(v); cloud.env = v.trim() || cloud.DEFAULT_ENV; },
    isSameServer: (v) => String(v).trim().replace(/\/+$/, "") === (cloud.env || cloud.DEFAULT_ENV).replace(/\/+$/, ""),
    init: request("init"),
    sendPhone: request("sendPhone"),
    verifyPhone: request("verifyPhone"),
    signIn: request("signIn"),
    getPoints: request("getPoints"),
    getPointLogs: request("getPointLogs"),
    api: request("api"),
    pending(name) {
      const i = queue.findIndex((q) => q.name === name);
      return i < 0 ? null : queue.splice(i, 1)[0];
    },
    names: () => queue.map((q) => q.name),
  };
  return cloud;
}

/** Lets pending promise callbacks run (works with and without a fake clock). */
async function settle(page, rounds = 5) {
  for (let i = 0; i < rounds; i++) {
    if (page && page.clock) await page.clock.tickAsync(0);
    else await new Promise((r) => setImmediate(r));
  }
}

/** The page of the app (body of index.html) with the kit, the given scripts and stand-ins. */
function appPage({ scripts = [], cloud, host, storage, now, setup, userAgent } = {}) {
  return createPage({
    html: indexHtml(),
    storage,
    now,
    host,
    setup(window) {
      if (userAgent) Object.defineProperty(window.navigator, "userAgent", { get: () => userAgent });
      if (cloud) window.QM_CLOUD = cloud;
      if (setup) setup(window);
    },
    scripts: [...KIT, ...scripts],
  });
}

const toastText = (page) => page.document.getElementById("toast").textContent;

function click(page, target) {
  const el = typeof target === "string" ? page.document.querySelector(target) : target;
  if (!el) throw new Error("no element " + target);
  el.dispatchEvent(new page.window.MouseEvent("click", { bubbles: true, cancelable: true }));
  return el;
}

/** Types into a field the way the browser reports it: value changes, then an input event. */
function type(page, target, value) {
  const el = typeof target === "string" ? page.document.querySelector(target) : target;
  el.value = value;
  el.dispatchEvent(new page.window.Event("input", { bubbles: true }));
  return el;
}

function key(page, target, keyName) {
  const el = typeof target === "string" ? page.document.querySelector(target) : target;
  const ev = new page.window.KeyboardEvent("keydown", { key: keyName, bubbles: true, cancelable: true });
  el.dispatchEvent(ev);
  return ev;
}

module.exports = { appPage, fakeHost, manualCloud, settle, toastText, click, type, key };
