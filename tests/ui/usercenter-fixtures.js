"use strict";
// Shared fixtures of the shortcut, update and user center tests: the whole page with a stand-in
// desktop bridge (windows that log what is done to them, host commands with scripted answers,
// launch at login, the app's version, hotkey events the test sends) and a cloud session whose
// calls the test scripts.
const { createAppPage } = require("./harness");
const { fakeHost } = require("./ball-host");
const { settle, toastText, click, type, key } = require("./titlebar-fixtures");

const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();
const ALL_OK = ["Alt+H", "Alt+N", "Alt+B", "Ctrl+M"].map((k) => ({ key: k, ok: true, reason: "" }));

/**
 * deskHost() → the bridge of ball-host.js plus: `commands` (name → answer, or a function of the
 * arguments; a thrown value rejects), `invoked` (every call), the current window's position
 * moves in `log`, `autostart`, `app.getVersion` (`version`), and `hotkey(action)` to send
 * `qm:hotkey` as the host would.
 */
function deskHost({ version = "0.2.8", position = { x: 100, y: 80 } } = {}) {
  const host = fakeHost();
  host.commands = {
    shortcut_status: () => ALL_OK.map((r) => ({ ...r })),
    reset_shortcuts: () => ALL_OK.map((r) => ({ ...r })),
    open_external: () => null,
    // No durable copy yet; writing one succeeds.
    mirror_read: null,
    mirror_write: null,
  };
  host.invoked = [];
  host.invoke = async (name, args) => {
    host.invoked.push([name, JSON.parse(JSON.stringify(args))]);
    const answer = host.commands[name];
    if (answer === undefined) throw `未知的命令：${name}`;
    return typeof answer === "function" ? answer(args) : answer;
  };
  const current = host.window.current;
  host.window.current = () => {
    const win = current();
    win.outerPosition = async () => {
      if (host.fail.has("outerPosition")) throw "no position";
      return { ...position };
    };
    win.isMaximized = async () => false;
    win.onResized = async () => () => {};
    win.setPosition = async (x, y) => {
      host.log.push(`setPosition:${x},${y}`);
      if (host.fail.has("setPosition")) throw "cannot move";
    };
    return win;
  };
  host.autostartOn = false;
  host.autostart = {
    enable: async () => {
      if (host.fail.has("autostart")) throw new Error("磁盘只读");
      host.autostartOn = true;
    },
    disable: async () => {
      host.autostartOn = false;
    },
    isEnabled: async () => host.autostartOn,
  };
  host.app = {
    getVersion: async () => {
      if (version instanceof Error) throw version;
      return version;
    },
  };
  host.hotkey = (action) => host.event.emit("qm:hotkey", action);
  return host;
}

/**
 * The whole page, started, with `host` (default a deskHost) and the user center reachable.
 * `cloud`: members laid over the real QM_CLOUD after load (configured, with sync calls that do
 * nothing unless given).
 */
async function ucPage({ host = deskHost(), storage = {}, cloud = null, now = NOW, setup } = {}) {
  const page = await createAppPage({ now, host: host || undefined, storage, setup });
  if (cloud) stubCloud(page.window, cloud);
  page.host = host;
  return page;
}

function stubCloud(w, members) {
  Object.assign(w.QM_CLOUD, {
    isConfigured: () => true,
    getEnv: () => "http://127.0.0.1:3000/api",
    push: async () => ({ ok: false, reason: "disabled" }),
    pull: async () => ({ ok: false, reason: "disabled" }),
    getPoints: async () => ({ ok: false, error: "还没有连上服务端，稍后再试" }),
    api: async () => ({ ok: false }),
  }, members);
}

/** Opens the user center on a tab and lets its first answers in. */
async function openTab(page, tab) {
  page.window.QM_MODULES.usercenter.open(tab);
  await settle(page);
  return page.document.querySelector(".uc-pane");
}

const modal = (page) => page.document.querySelector("#modal-root .modal-mask:last-child .modal");
const text = (el) => (el ? el.textContent.replace(/\s+/g, " ").trim() : "");

module.exports = { NOW, ALL_OK, deskHost, ucPage, stubCloud, openTab, modal, text, settle, toastText, click, type, key };
