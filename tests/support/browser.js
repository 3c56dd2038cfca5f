"use strict";
// Serves ui/ over HTTP on loopback and drives Debian's Chromium through playwright-core.
const http = require("node:http");
const fs = require("node:fs");
const path = require("node:path");
const { chromium } = require("playwright-core");

const UI_DIR = path.join(__dirname, "..", "..", "ui");
const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8", ".png": "image/png", ".jpg": "image/jpeg",
  ".svg": "image/svg+xml", ".json": "application/json", ".woff2": "font/woff2",
};

/**
 * serveUi({ root, extra }) → { url, close() }. `extra` maps request paths to
 * { type, body } (test pages, stand-in scripts); everything else comes from `root` (ui/).
 */
function serveUi({ root = UI_DIR, extra = {} } = {}) {
  const server = http.createServer((req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, "http://x").pathname);
    if (extra[urlPath]) {
      res.writeHead(200, { "content-type": extra[urlPath].type || "text/html; charset=utf-8" });
      return res.end(extra[urlPath].body);
    }
    if (urlPath === "/favicon.ico") {
      res.writeHead(204);
      return res.end();
    }
    const file = path.normalize(path.join(root, urlPath === "/" ? "index.html" : urlPath));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      return res.end("not found");
    }
    res.writeHead(200, { "content-type": TYPES[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}`,
        close: () => new Promise((r) => server.close(r)),
      });
    });
  });
}

const CHROMIUM = process.env.QIMU_CHROMIUM || "/usr/bin/chromium";

/** A headless Chromium as this machine allows it (root, no sandbox, no background networking). */
function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
  });
}

/**
 * A new page that records console errors and page errors in `page.problems`, with the size of
 * the app's main window.
 */
async function newPage(browser, { width = 1200, height = 800 } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, locale: "zh-CN" });
  const page = await context.newPage();
  page.problems = [];
  page.on("console", (m) => { if (m.type() === "error") page.problems.push(m.text()); });
  page.on("pageerror", (e) => page.problems.push(String(e)));
  return page;
}

/** Records every text the page's toast shows in `window.__toasts`, from the first paint on. */
function recordToasts(page) {
  return page.addInitScript(() => {
    window.__toasts = [];
    document.addEventListener("DOMContentLoaded", () => {
      const box = document.getElementById("toast");
      new MutationObserver(() => window.__toasts.push(box.textContent))
        .observe(box, { childList: true, characterData: true, subtree: true });
    });
  });
}

module.exports = { serveUi, launchBrowser, newPage, recordToasts, UI_DIR };
