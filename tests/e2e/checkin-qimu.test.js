"use strict";
// Check-in photos inside the real qimu (WebKitGTK under Xvfb, driven by WebKitWebDriver): the web
// view's own decoder and canvas make the upload — scaled to 1600 px, transparent parts on white,
// a JPEG — and it reaches a real qimu-server from the app's own origin. A cut JPEG and a file that
// is no picture are refused. Screenshots of the check-in and anniversary views in the real window.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { startServer } = require("../support/server");
const { startQimuDesktop, runIn, waitFor } = require("../support/qimu");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-checkin-shots-"));
const have = (cmd) => spawnSync("sh", ["-c", `command -v ${cmd}`]).status === 0;

test("check-in photos are made and uploaded by WebKit's own decoder and canvas", async (t) => {
  const { desktop, driver, stop } = await startQimuDesktop();
  t.after(stop);
  const server = await startServer();
  t.after(() => server.stop());
  const session = await driver.newSession();
  t.after(() => session.delete());
  const run = (body, args) => runIn(session, body, args);

  await session.execute("localStorage.setItem('qimu_api_base', arguments[0]); setTimeout(() => location.reload(), 0);", [server.apiBase]);
  await waitFor(() => session.execute("return !!(window.QM_SHELL && window.QM_STORE && window.QM_STORE.isHydrated())"),
    "the frame to boot and pull");

  const made = await run(`
    // A 2400 × 1200 PNG: left half red, right half transparent.
    const canvas = document.createElement("canvas");
    canvas.width = 2400;
    canvas.height = 1200;
    const g = canvas.getContext("2d");
    g.fillStyle = "#e11d48";
    g.fillRect(0, 0, 1200, 1200);
    const png = await new Promise((r) => canvas.toBlob(r, "image/png"));
    const jpeg = await new Promise((r) => canvas.toBlob(r, "image/jpeg", 0.9));
    const file = (blob, name, type) => new File([blob], name, { type });
    const out = await QM_CHECKIN_PHOTO.toJpeg(file(png, "wide.png", "image/png"));
    const head = new Uint8Array(await out.blob.arrayBuffer()).slice(0, 2);
    const bmp = await createImageBitmap(out.blob);
    const probe = document.createElement("canvas");
    probe.width = bmp.width;
    probe.height = bmp.height;
    const pg = probe.getContext("2d");
    pg.drawImage(bmp, 0, 0);
    const px = (x) => Array.from(pg.getImageData(x, 10, 1, 1).data).slice(0, 3);
    const cut = file(jpeg.slice(0, jpeg.size >> 1), "cut.jpg", "image/jpeg");
    const text = file(new Blob(["不是图片"]), "a.jpg", "image/jpeg");
    const up = await QM_CLOUD.uploadImage("/upload/checkin-photo", out.blob, "image/jpeg");
    return {
      ok: out.ok, type: out.blob.type, head: Array.from(head), width: bmp.width, height: bmp.height,
      left: px(10), right: px(bmp.width - 10),
      cut: (await QM_CHECKIN_PHOTO.toJpeg(cut)).error, text: (await QM_CHECKIN_PHOTO.toJpeg(text)).error,
      upload: up,
    };`);
  assert.equal(made.ok, true);
  assert.deepEqual([made.type, made.head, made.width, made.height], ["image/jpeg", [0xff, 0xd8], 1600, 800]);
  assert.ok(made.left[0] > 200 && made.left[1] < 60, `red stays red: ${made.left}`);
  assert.ok(made.right.every((c) => c > 245), `transparent becomes white: ${made.right}`);
  assert.deepEqual([made.cut, made.text], ["图片读取失败", "图片读取失败"]);
  assert.equal(made.upload.ok, true, JSON.stringify(made.upload));
  assert.match(made.upload.path, /^\/uploads\//);
  const stored = await fetch(server.origin + made.upload.path);
  assert.equal(stored.status, 200);

  // The two views in the real window, with a few records.
  await run(`
    const goal = QM_ACTIONS.addGoal({ name: "晨跑 5 公里", emoji: "🏃", target: 21 });
    QM_ACTIONS.addGoal({ name: "每天读书三十页", emoji: "📖", target: 30 });
    QM_ACTIONS.toggleCheckin(goal.id);
    QM_ACTIONS.addRecord("birthday", { title: "外婆", date: "1940-01-05", lunar: true, remind: true });
    QM_ACTIONS.addRecord("anniversary", { title: "结婚纪念日", date: "2019-05-20", yearly: true, remindDays: 3 });
    QM_SHELL.go("checkin");
    return true;`);
  const windowId = await desktop.findWindow("栖木待办");
  const shoot = async (name) => {
    if (have("import") && windowId) await desktop.x("import", ["-window", windowId, path.join(SHOTS, name)]);
  };
  await new Promise((r) => setTimeout(r, 300));
  await shoot("checkin-qimu.png");
  assert.equal(await run("return document.querySelectorAll('.ck-card').length;"), 2);
  await run("QM_SHELL.go('countdown'); return true;");
  await new Promise((r) => setTimeout(r, 300));
  await shoot("countdown-qimu.png");
  assert.equal(await run("return document.querySelectorAll('.cd-row').length;"), 2);
});
