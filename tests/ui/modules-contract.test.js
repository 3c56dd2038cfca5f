"use strict";
// The contract every registered module keeps with the frame, checked over all of them: once the
// frame has left a module, nothing of it is left running — no store, sync or settings listener,
// no timer, no observer, no listener on the document, the window or the shared sidebar, no open
// popover — and a click in the shared sidebar reaches only the module now mounted.
const test = require("node:test");
const assert = require("node:assert");
const { createAppPage } = require("./harness");

const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();
const PROBE = "__probe";

// Enough data for every module to draw something: tasks past the first page of the task list,
// projects with a sub-project, one of each common record.
function fixture() {
  const todos = [];
  for (let i = 0; i < 70; i++) {
    todos.push({
      id: "t" + i, title: "任务 " + i, done: i % 5 === 0, date: i % 2 ? "2026-03-0" + (1 + (i % 9)) : "",
      time: i % 3 ? "" : "09:30", tag: ["", "工作", "生活"][i % 3], note: "", created: i, q: (i % 4) + 1,
    });
  }
  return {
    todos,
    mine: { todoTags: ["工作", "生活", "工作·子"], projectStyles: { "工作·子": { parent: "工作" } } },
    memos: [{ id: "m1", title: "笔记", body: "正文", created: 1 }],
    goals: [{ id: "g1", name: "跑步", emoji: "🏃", target: 30, checkins: ["2026-03-03"], created: 1 }],
    countdowns: [{ id: "c1", title: "纪念日", date: "2026-05-01", repeat: "yearly", created: 1 }],
  };
}

// Keeps what the page has running — listeners on the document, the window and the shared
// sidebar, timers, observers, store, sync and settings subscriptions — each with its owner: the
// module that was current when it was made (null before the first module).
function installTracker(w) {
  const live = new Set(); // { owner, what }
  const owner = () => (w.QM_SHELL ? w.QM_SHELL.getCurrent() : null);
  const hold = (what) => {
    const entry = { owner: owner(), what };
    live.add(entry);
    return () => live.delete(entry);
  };

  const watched = (t) => t === w || t === w.document || (t && t.id === "sub-sidebar");
  const listeners = new Map(); // "type|capture" + target + fn → release
  const keyOf = (t, type, fn, o) => [t, type, typeof o === "boolean" ? o : !!(o && o.capture), fn];
  const find = (k) => [...listeners.keys()].find((x) => x.every((v, i) => v === k[i]));
  const proto = w.EventTarget.prototype;
  const add = proto.addEventListener;
  const remove = proto.removeEventListener;
  proto.addEventListener = function (type, fn, options) {
    add.call(this, type, fn, options);
    const signal = options && typeof options === "object" ? options.signal : null;
    if (!fn || !watched(this) || (signal && signal.aborted)) return;
    const k = keyOf(this, type, fn, options);
    if (find(k)) return;
    const name = this === w ? "window" : this === w.document ? "document" : "sidebar";
    listeners.set(k, hold(`${name} ${type} listener`));
    if (signal) add.call(signal, "abort", () => proto.removeEventListener.call(this, type, fn, options));
  };
  proto.removeEventListener = function (type, fn, options) {
    remove.call(this, type, fn, options);
    const k = find(keyOf(this, type, fn, options));
    if (k) {
      listeners.get(k)();
      listeners.delete(k);
    }
  };

  const timers = new Map();
  const wrapTimer = (set, clear, repeat) => {
    const setter = w[set];
    const clearer = w[clear];
    w[set] = (fn, ms, ...args) => {
      let id = null;
      const release = hold(`${set}(${ms})`);
      id = setter((...a) => {
        if (!repeat) release();
        return typeof fn === "function" ? fn(...a) : undefined;
      }, ms, ...args);
      timers.set(id, release);
      return id;
    };
    w[clear] = (id) => {
      if (timers.has(id)) timers.get(id)();
      timers.delete(id);
      return clearer(id);
    };
  };
  wrapTimer("setTimeout", "clearTimeout", false);
  wrapTimer("setInterval", "clearInterval", true);

  const track = (Base, name) => class extends Base {
    observe(...args) {
      if (!this.release) this.release = hold(name);
      return super.observe(...args);
    }
    disconnect() {
      if (this.release) this.release();
      this.release = null;
      return super.disconnect();
    }
  };
  w.MutationObserver = track(w.MutationObserver, "MutationObserver");
  // jsdom has no IntersectionObserver or ResizeObserver: stand-ins that never report.
  const Inert = class { observe() {} unobserve() {} disconnect() {} takeRecords() { return []; } };
  w.IntersectionObserver = track(Inert, "IntersectionObserver");
  w.ResizeObserver = track(Inert, "ResizeObserver");

  // Subscriptions, wrapped once the scripts are in and before the frame starts.
  const subscriptions = (ns, name, what) => {
    const original = ns[name];
    ns[name] = (fn) => {
      const off = original(fn);
      const release = hold(what);
      return () => {
        release();
        return typeof off === "function" ? off() : undefined;
      };
    };
  };
  w.document.addEventListener("DOMContentLoaded", () => {
    subscriptions(w.QM_STORE, "subscribe", "store subscription");
    subscriptions(w.QM_STORE, "onSync", "sync subscription");
    subscriptions(w.QM_SETTINGS, "subscribe", "settings subscription");
  });

  return { ownedBy: (id) => [...live].filter((e) => e.owner === id).map((e) => e.what) };
}

async function contractPage() {
  let tracker = null;
  const page = await createAppPage({
    now: NOW,
    storage: { qimu_payload_v1: JSON.stringify(fixture()), qimu_settings_v1: JSON.stringify({ soundDone: false }) },
    setup(w) {
      // jsdom's selector engine adds document listeners of its own on first use: not a module's.
      w.getComputedStyle(w.document.documentElement);
      tracker = installTracker(w);
    },
  });
  // The start's own one-shot timers (the delayed update check) run out before any check.
  page.clock.tick(3000);
  const w = page.window;
  const doc = page.document;
  const side = doc.getElementById("sub-sidebar");
  let replay = "";
  w.QM_MODULES[PROBE] = {
    id: PROBE,
    mount(body) { body.innerHTML = "<p>probe</p>"; },
    mountSidebar(el) { el.innerHTML = replay; },
  };
  let commits = 0;
  const commit = w.QM_STORE.commit;
  w.QM_STORE.commit = (...args) => {
    commits++;
    return commit(...args);
  };
  return {
    page, w, doc, side, tracker,
    commits: () => commits,
    setReplay: (markup) => { replay = markup; },
    modules: () => Object.keys(w.QM_MODULES).filter((id) => id !== PROBE),
  };
}

test("every registered module leaves nothing behind, and the shared sidebar answers only the mounted one", async () => {
  const app = await contractPage();
  const { w, doc, side } = app;
  const ids = app.modules();
  assert.ok(ids.includes("todo"), "the registry holds the task list");
  for (const id of ids) {
    w.QM_SHELL.go(id);
    assert.equal(w.QM_SHELL.getCurrent(), id);
    // A popover opened while the module is mounted belongs to it.
    const body = doc.querySelector("#main-content .main-body");
    const anchor = body.querySelector("button") || body.firstElementChild || body;
    w.QM_DD.open(anchor, [{ key: "x", label: "x" }]);
    const markup = side.hidden ? "" : side.innerHTML;

    // Another module takes the sidebar over, showing the left module's markup once more.
    app.setReplay(markup);
    w.QM_SHELL.go(PROBE);
    assert.deepEqual(app.tracker.ownedBy(id), [], `${id}: nothing of it runs after leaving it`);
    assert.equal(w.QM_DD.isOpen(), false, `${id}: its popover is closed`);
    assert.equal(doc.querySelector(".dropdown-menu, .dropdown-panel"), null, `${id}: no popover in the page`);

    const commits = app.commits();
    for (const node of [...side.querySelectorAll("*")]) {
      node.dispatchEvent(new w.MouseEvent("click", { bubbles: true, cancelable: true }));
      node.dispatchEvent(new w.KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
      assert.equal(side.innerHTML, markup, `${id}: a click in the sidebar after leaving redraws nothing`);
      assert.equal(w.QM_DD.isOpen(), false, `${id}: a click in the sidebar after leaving opens no popover`);
      assert.equal(doc.getElementById("modal-root").children.length, 0, `${id}: …and no dialog`);
    }
    assert.equal(app.commits(), commits, `${id}: a click in the sidebar after leaving changes no data`);
    app.setReplay("");
  }
  app.page.close();
});

test("every dock entry, route word, bin kind, avatar-menu row and trace type names a module whose code is attached", async () => {
  const page = await createAppPage({ now: NOW });
  const { QM_REGISTRY: R, QM_MODULES: M, QM_FIELDS: F } = page.window;
  const attached = (id) => !!M[id] && typeof M[id].mount === "function";
  for (const [what, list, key] of [
    ["dock entry", R.dock(), "id"], ["route word", R.routes(), "word"], ["bin kind", R.binKinds(), "kind"],
    ["menu row", R.menu(), "act"], ["trace type", R.traceTypes(), "type"],
  ]) {
    assert.ok(list.length, `the registry lists ${what}s`);
    for (const e of list) assert.ok(attached(e.id), `${what} ${e[key]}: module ${e.id} has no code attached`);
  }
  for (const k of R.binKinds()) assert.ok(F.has(k.field), `bin kind ${k.kind}: ${k.field} is a synced field`);
  for (const row of R.menu().filter((r) => r.call)) {
    assert.equal(typeof M[row.id][row.call], "function", `menu row ${row.act}: ${row.id}.${row.call}`);
  }
  assert.ok(R.defaultDock().length, "a new dock is not empty");
  page.close();
});

test("a manifest that is malformed or repeats another's declaration is refused at load", async () => {
  const page = await createAppPage({ now: NOW });
  const { QM_REGISTRY: R } = page.window;
  const base = { id: "probe", name: "探针", icon: "list" };
  for (const [manifest, why] of [
    [{ id: "probe" }, /needs id, name and icon/],
    [{ ...base, id: "todo" }, /declared twice/],
    [{ ...base, dock: {} }, /dock needs an order/],
    [{ ...base, routes: [{ word: "todo", order: 1 }] }, /routes todo is declared twice/],
    [{ ...base, routes: [{ word: "x" }] }, /needs an order/],
    [{ ...base, bin: [{ kind: "memo", field: "memos", label: "笔记", order: 1 }] }, /bin memo is declared twice/],
    [{ ...base, bin: [{ kind: "k", label: "k", order: 1 }] }, /needs kind, field, label/],
    [{ ...base, menu: [{ act: "x", group: "side", order: 1, icon: "list", label: "x" }] }, /no group side/],
    [{ ...base, menu: [{ act: "trash", group: "go", order: 1, icon: "list", label: "x" }] }, /menu trash is declared twice/],
    [{ ...base, trace: [{ type: "memo", icon: "note", color: "#000" }] }, /trace memo is declared twice/],
  ]) {
    assert.throws(() => R.declare(manifest), why, JSON.stringify(manifest));
  }
  assert.throws(() => R.attach("nobody", { mount() {} }), /no manifest declares/);
  assert.equal(R.manifest("probe"), null, "nothing refused was registered");
  page.close();
});
