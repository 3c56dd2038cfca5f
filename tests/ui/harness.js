"use strict";
// Loads UI scripts into one jsdom window in the page's own load order, so tests see the same
// globals the running application sees. Optional: a fake clock, a stand-in host bridge, a local
// storage snapshot (to simulate a restart) and Node's fetch (to reach a real server).
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");
const { JSDOM } = require("jsdom");
const FakeTimers = require("@sinonjs/fake-timers");

const UI_DIR = path.join(__dirname, "..", "..", "ui");

// The page's own script list is the load order: index.html is the one place a script is added.
const LOAD_ORDER = Object.freeze(scriptsOf(fs.readFileSync(path.join(UI_DIR, "index.html"), "utf8")));

/** The `src` of every script tag of a page, in document order. */
function scriptsOf(html) {
  return [...html.matchAll(/<script\b[^>]*\bsrc="([^"]+)"/g)].map((m) => m[1]);
}

// The helpers every script may use: the page's leading lib/ scripts, loaded into every page.
const FOUNDATION = Object.freeze(LOAD_ORDER.slice(0, LOAD_ORDER.findIndex((f) => !f.startsWith("lib/"))));

/** A folder ("kit/ui/") stands for every script of the page below it, in the page's order. */
function expand(files) {
  return files.flatMap((f) => (f.endsWith("/") ? LOAD_ORDER.filter((s) => s.startsWith(f)) : [f]));
}

function orderOf(file) {
  const i = LOAD_ORDER.indexOf(file);
  return i < 0 ? LOAD_ORDER.length : i;
}

/**
 * createPage(options) → page
 *   scripts:  UI files relative to ui/ (sorted into load order); a folder ("kit/ui/") stands
 *             for the page's scripts below it. The helpers every script may use (the page's
 *             leading lib/ scripts) are always loaded.
 *   html:     the page's markup (default: an empty page; indexHtml() gives the app's)
 *   storage:  { key: value } copied into localStorage before the scripts run
 *   now:      start time of a fake clock (number or Date); omit for real timers
 *   host:     object installed as window.QM_HOST before the scripts run
 *   fetch:    true to give the page Node's fetch (real network on loopback)
 *   quota:    localStorage quota in code units (jsdom's storageQuota)
 *   setup(window): runs before the scripts
 */
function createPage(options = {}) {
  const html = options.html ?? "<!doctype html><html data-theme=\"light\"><head></head><body></body></html>";
  const dom = new JSDOM(html, {
    url: options.url || "http://localhost/index.html",
    runScripts: "outside-only",
    pretendToBeVisual: true,
    storageQuota: options.quota,
  });
  const window = dom.window;
  const errors = [];
  window.addEventListener("error", (e) => errors.push(e.error || e.message));

  let clock = null;
  if (options.now !== undefined) {
    clock = FakeTimers.withGlobal(window).install({
      now: options.now,
      toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date",
        "requestAnimationFrame", "cancelAnimationFrame"],
    });
  }
  for (const [k, v] of Object.entries(options.storage || {})) window.localStorage.setItem(k, v);
  if (options.host) window.QM_HOST = options.host;
  if (options.fetch) {
    window.fetch = (...args) => globalThis.fetch(...args);
    window.AbortController = globalThis.AbortController;
    window.Headers = globalThis.Headers;
    window.Response = globalThis.Response;
    window.TextDecoder = globalThis.TextDecoder;
  }
  if (options.setup) options.setup(window);

  const context = dom.getInternalVMContext();
  const page = {
    window,
    document: window.document,
    clock,
    errors,
    /** Evaluates more UI files (in load order) into this window. */
    load(files) {
      for (const file of expand(files).sort((a, b) => orderOf(a) - orderOf(b))) {
        const full = path.join(UI_DIR, file);
        new vm.Script(fs.readFileSync(full, "utf8"), { filename: full }).runInContext(context);
      }
      return page;
    },
    /** Evaluates a snippet in the page (for globals the scripts read at load time). */
    run(source) {
      return new vm.Script(source).runInContext(context);
    },
    /** Copy of the page's local storage, to start a "restarted" page from. */
    storageSnapshot() {
      // As the page would leave it: the store's save that is due is written.
      if (window.QM_MIRROR) window.QM_MIRROR.flush();
      const out = {};
      for (let i = 0; i < window.localStorage.length; i++) {
        const k = window.localStorage.key(i);
        out[k] = window.localStorage.getItem(k);
      }
      return out;
    },
    close() {
      if (clock) clock.uninstall();
      window.close();
    },
  };
  page.load([...FOUNDATION, ...(options.scripts || [])].filter((f, i, all) => all.indexOf(f) === i));
  return page;
}

/** The body of ui/index.html without its script tags, for frame tests. */
function indexHtml() {
  return fs.readFileSync(path.join(UI_DIR, "index.html"), "utf8").replace(/<script\b[^>]*><\/script>/g, "");
}

/** Resolves once the page's DOMContentLoaded has fired (the frame starts on it). */
function loaded(page) {
  if (page.document.readyState !== "loading") return Promise.resolve(page);
  return new Promise((resolve) => page.document.addEventListener("DOMContentLoaded", () => resolve(page)));
}

/**
 * createAppPage(options) → Promise<page>: the page as index.html builds it — its markup, every
 * script in its order (the real frame, kit, store and modules) — once the frame has started.
 * Options as createPage, plus `extra`: more UI files loaded after the page's own (for example a
 * module that is not in index.html yet). Sync is switched off unless `storage` says otherwise.
 */
function createAppPage(options = {}) {
  const { extra = [], ...rest } = options;
  const page = createPage({
    ...rest,
    html: options.html ?? indexHtml(),
    storage: { qimu_cloud_off: "1", ...(options.storage || {}) },
    scripts: [...(options.scripts || LOAD_ORDER), ...extra],
  });
  return loaded(page).then(async () => {
    if (page.window.QM_SHELL) await page.window.QM_SHELL.start();
    return page;
  });
}

/** The module registry and every module's manifest (the bin's kinds, the dock, the routes…). */
const REGISTRY = Object.freeze(LOAD_ORDER.filter((f) => f === "modules/registry.js" || /^modules\/[^/]+\/manifest\.js$/.test(f)));

/** The page's scripts below the frame and the modules' code: the registry, data, pure libraries and the kit. */
const BASE_SCRIPTS = Object.freeze(LOAD_ORDER.filter((f) => REGISTRY.includes(f) || !/^(frame|modules)\//.test(f)));

module.exports = { createPage, createAppPage, loaded, indexHtml, LOAD_ORDER, REGISTRY, BASE_SCRIPTS, UI_DIR };
