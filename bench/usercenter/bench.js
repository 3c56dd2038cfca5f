"use strict";
// User center timings in Chromium: a large photo read into the crop dialog (decode, scale to
// 640 px, first paint), a zoom step in the crop view, the 512 × 512 PNG made from the crop, each
// tab drawn, and the redraw a store change causes on 我的信息.
// Usage: node bench/usercenter/bench.js [rounds=15] [photo width=4000] [photo height=3000]
const { serveUi, launchBrowser } = require("../../tests/support/browser");
const { openSeeded, sampler } = require("../lib/page-bench");

const ROUNDS = Number(process.argv[2]) || 15;
const PHOTO_W = Number(process.argv[3]) || 4000;
const PHOTO_H = Number(process.argv[4]) || 3000;
const TABS = ["myinfo", "general", "modules", "shortcuts", "theme", "widgets", "about"];

(async () => {
  const ui = await serveUi();
  const browser = await launchBrowser();
  try {
    const page = await openSeeded(browser, ui, {});
    await page.waitForFunction(() => window.QM_SHELL && window.QM_MODULES.usercenter);
    await page.evaluate(() => window.QM_MODULES.usercenter.open("myinfo"));
    await page.waitForSelector(".uc-pane-myinfo");

    // A photo-like JPEG: gradients and noise, so that it neither compresses nor decodes trivially.
    const bytes = await page.evaluate(async ([w, h]) => {
      const c = document.createElement("canvas");
      c.width = w;
      c.height = h;
      const g = c.getContext("2d");
      const grad = g.createLinearGradient(0, 0, w, h);
      grad.addColorStop(0, "#2FA681");
      grad.addColorStop(1, "#FBAE43");
      g.fillStyle = grad;
      g.fillRect(0, 0, w, h);
      for (let i = 0; i < 4000; i++) {
        g.fillStyle = `hsl(${i % 360} 70% 50% / 0.3)`;
        g.fillRect((i * 7919) % w, (i * 104729) % h, 40, 40);
      }
      const blob = await new Promise((r) => c.toBlob(r, "image/jpeg", 0.9));
      window.__photo = new File([blob], "photo.jpg", { type: "image/jpeg" });
      return blob.size;
    }, [PHOTO_W, PHOTO_H]);

    const { run, print } = sampler(page, ROUNDS);
    const ctx = "({ mine: () => QM_STORE.field('mine'), focusLater() {} })";
    const closeCrop = () => page.evaluate(() => document.querySelector(".uc-crop [data-act='cancel'], .uc-crop .modal-close")?.click());

    await run(`photo ${PHOTO_W}×${PHOTO_H} into the crop dialog`, async (ctxText) => {
      const t0 = performance.now();
      await window.QM_UC_AVATAR.fromFile(window.__photo, (0, eval)(ctxText));
      void document.body.offsetHeight;
      const ms = performance.now() - t0;
      document.querySelector(".uc-crop [data-act='cancel'], .uc-crop .modal-close").click();
      return ms;
    }, ctx);

    await page.evaluate((ctxText) => window.QM_UC_AVATAR.fromFile(window.__photo, (0, eval)(ctxText)), ctx);
    await page.waitForSelector(".uc-crop canvas");
    await run("zoom step in the crop view (clamp + paint)", () => {
      const slider = document.querySelector(".uc-crop-slider");
      slider.value = String(slider.value === "60" ? 20 : 60);
      const t0 = performance.now();
      slider.dispatchEvent(new Event("input", { bubbles: true }));
      return performance.now() - t0;
    });
    await closeCrop();

    await run("512 × 512 PNG from the crop", async () => {
      const c = document.createElement("canvas");
      c.width = 640;
      c.height = 480;
      c.getContext("2d").drawImage(await createImageBitmap(window.__photo), 0, 0, 640, 480);
      const st = window.QM_UC_CROP.start(640, 480);
      const t0 = performance.now();
      const png = await window.QM_UC_AVATAR.exportPng(c, st);
      if (!png) throw new Error("no PNG");
      return performance.now() - t0;
    });

    for (const tab of TABS) {
      await run(`tab ${tab}`, (key) => {
        window.QM_MODULES.usercenter.open(key === "myinfo" ? "about" : "myinfo");
        const t0 = performance.now();
        window.QM_MODULES.usercenter.open(key);
        void document.body.offsetHeight;
        return performance.now() - t0;
      }, tab);
    }

    await page.evaluate(() => window.QM_MODULES.usercenter.open("myinfo"));
    await run("store change on 我的信息 (commit + redraw)", () => {
      const t0 = performance.now();
      window.QM_UC_ACCOUNT.editMine("nickname", "栖木" + Math.random().toString(36).slice(2, 6));
      void document.body.offsetHeight;
      return performance.now() - t0;
    });

    console.log(`photo: ${PHOTO_W}×${PHOTO_H} JPEG, ${(bytes / 1e6).toFixed(1)} MB; rounds: ${ROUNDS}`);
    print(44);
  } finally {
    await browser.close();
    await ui.close();
  }
})();
