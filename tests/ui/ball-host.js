"use strict";
// A stand-in for the host bridge as the floating ball's two pages see it: windows by label that
// log what is done to them, events that reach every listener, and switches to make a call fail.
function fakeHost() {
  const log = [];
  const listeners = new Map(); // name → handlers
  const windows = new Set(["main"]);
  const fail = new Set(); // operations that reject, such as "create"
  // Like the real bridge, what crosses it is JSON: copies in this realm, comparable in tests.
  const json = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));
  const answer = (op, value) => (fail.has(op) ? Promise.reject(`${op} failed`) : Promise.resolve(value));

  function win(label) {
    const act = (op) => () => {
      log.push(`${op}:${label}`); // a close only hides: the window is still there to look up
      return answer(op);
    };
    return {
      label,
      show: act("show"), close: act("close"), minimize: act("minimize"), unminimize: act("unminimize"),
      setFocus: act("setFocus"), startDragging: act("startDragging"),
      setSize: (w, h) => {
        log.push(`setSize:${label}:${w}x${h}`);
        return answer("setSize");
      },
    };
  }

  const host = {
    window: {
      current: () => win(host.currentLabel),
      get: (label) => answer("get", windows.has(label) ? win(label) : null),
    },
    webview: {
      create(label, options) {
        log.push(`create:${label}`);
        host.created.push(json(options));
        if (fail.has("create")) return Promise.reject("创建窗口失败");
        if (windows.has(label)) return Promise.reject(`窗口已存在：${label}`);
        windows.add(label);
        return Promise.resolve(win(label));
      },
    },
    event: {
      emit(name, payload) {
        host.emitted.push({ name, payload: json(payload) });
        for (const fn of listeners.get(name) || []) fn({ name, payload: json(payload) });
        return Promise.resolve();
      },
      emitTo(label, name, payload) {
        host.emitted.push({ name, payload: json(payload), to: label });
        for (const fn of listeners.get(name) || []) fn({ name, payload: json(payload) });
        return Promise.resolve();
      },
      listen(name, fn) {
        listeners.set(name, [...(listeners.get(name) || []), fn]);
        return Promise.resolve(() => {});
      },
    },
    currentLabel: "main",
    created: [],
    emitted: [],
    log,
    fail,
  };
  return host;
}

module.exports = { fakeHost };
