"use strict";
// The update check in the whole page: the current version from the shell or the page, version
// order, the silent check with its throttle, postponed and forced versions, the manual check and
// the dialog (notes escaped, the download opened only when it is a web address).
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage, BASE_SCRIPTS } = require("./harness");
const { NOW, deskHost, ucPage, stubCloud, modal, text, settle, toastText, click } = require("./usercenter-fixtures");

const MINUTE = 60000;

/** A page whose version catalogue answers `catalogue` (a function of the call count, or a value). */
async function updatePage({ catalogue, host = deskHost(), storage } = {}) {
  const calls = [];
  const page = await ucPage({
    host,
    storage,
    cloud: {
      api: async (method, path) => {
        calls.push(`${method} ${path}`);
        const answer = typeof catalogue === "function" ? catalogue(calls.length) : catalogue;
        if (answer instanceof Error) throw answer;
        return answer;
      },
    },
  });
  page.calls = calls;
  return page;
}

const answer = (version, extra = {}) => ({
  ok: true, latest: { version, build: "2026.03", notes: "修复了一些问题" }, downloadUrl: "https://qimu.example/qimu.deb",
  forceUpdate: false, ...extra,
});
const dialogShown = (page) => !!page.document.querySelector(".upd-dialog");
const closeDialogs = (page) => page.document.querySelectorAll(".modal-mask").forEach((m) => m.remove());

test("version order: four numbers after an optional v, equal is not newer", () => {
  const page = createPage({ scripts: [...BASE_SCRIPTS, "frame/update.js"] });
  const cmp = page.window.QM_UPDATE.compare;
  const cases = [
    ["v0.2.10", "v0.2.9", 1], ["v0.2.8.1", "v0.2.8", 1], ["v0.2.8", "0.2.8", 0], ["V1", "v0.9.9", 1],
    ["0.3-beta", "0.3.0.0", 0], ["1.2.3.4.5", "1.2.3.4", 0], ["abc", "0.0.0", 0], ["", "v0.0.1", -1],
  ];
  for (const [a, b, sign] of cases) assert.equal(Math.sign(cmp(a, b)), sign, `${a} vs ${b}`);
  page.close();
});

test("the current version: the shell's, else the page's, else v0.0.0; concurrent callers share one request", async () => {
  const cases = [
    [{ version: " 0.2.9 " }, true, "v0.2.9"],
    [{ version: "V1.0" }, true, "V1.0"],
    [{ version: new Error("no shell") }, true, "v0.2.8"],
    [{ version: "" }, false, "v0.0.0"],
  ];
  for (const [hostOpts, meta, expected] of cases) {
    const host = deskHost(hostOpts);
    let asked = 0;
    const getVersion = host.app.getVersion;
    host.app.getVersion = () => { asked++; return getVersion(); };
    const page = createPage({
      html: meta ? '<html><head><meta name="app-version" content="v0.2.8"></head><body></body></html>' : undefined,
      scripts: [...BASE_SCRIPTS, "frame/update.js"],
      host,
    });
    const U = page.window.QM_UPDATE;
    assert.equal(U.version(), meta ? "v0.2.8" : "", "before the shell answers: the page's own");
    const [a, b] = await Promise.all([U.getVersion(), U.getVersion()]);
    assert.deepEqual([a, b, asked], [expected, expected, 1], JSON.stringify(hostOpts));
    assert.equal(U.version(), expected);
    page.close();
  }
});

test("silent check: equal versions show nothing; two checks within 30 minutes ask once, even after a failure", async () => {
  let page = await updatePage({ catalogue: answer("v0.2.8") });
  await page.window.QM_UPDATE.checkSilently();
  assert.equal(dialogShown(page), false);
  assert.deepEqual(page.calls, ["GET /catalog/version?platform=linux"]);
  assert.equal(page.window.localStorage.getItem("qimu_update_checked"), String(NOW));
  page.close();

  page = await updatePage({ catalogue: (n) => (n === 1 ? new Error("offline") : answer("v0.3.0")) });
  await page.window.QM_UPDATE.checkSilently();
  page.clock.tick(29 * MINUTE);
  await page.window.QM_UPDATE.checkSilently();
  assert.equal(page.calls.length, 1, "throttled after a failed check too");
  page.clock.tick(MINUTE);
  await page.window.QM_UPDATE.checkSilently();
  assert.equal(page.calls.length, 2);
  assert.equal(dialogShown(page), true);
  page.close();

  // A last check stored in the future (the clock was set back) does not hold the check off.
  page = await updatePage({ catalogue: answer("v0.2.8"), storage: { qimu_update_checked: String(NOW + 86400000) } });
  await page.window.QM_UPDATE.checkSilently();
  assert.equal(page.calls.length, 1);
  page.close();
});

test("silent check: a postponed version is not prompted again, a forced one is — once per process", async () => {
  let page = await updatePage({ catalogue: answer("v0.3.0") });
  await page.window.QM_UPDATE.checkSilently();
  click(page, "[data-upd='later']");
  assert.equal(page.window.localStorage.getItem("qimu_update_ignored"), "v0.3.0");
  assert.equal(dialogShown(page), false);
  const storage = page.storageSnapshot();
  page.close();

  const restarted = async (catalogue) => {
    const p = await updatePage({ catalogue, storage: { ...storage, qimu_update_checked: "0" } });
    await p.window.QM_UPDATE.checkSilently();
    return p;
  };
  page = await restarted(answer("v0.3.0"));
  assert.equal(dialogShown(page), false, "postponed");
  page.close();

  page = await restarted(answer("v0.3.1"));
  assert.equal(dialogShown(page), true, "a different newer version is prompted");
  page.close();

  page = await restarted(answer("v0.3.0", { forceUpdate: true }));
  assert.equal(dialogShown(page), true, "forced: prompted although postponed");
  assert.equal(page.document.querySelector("[data-upd='later']"), null, "no 稍后再说");
  closeDialogs(page);
  page.clock.tick(31 * MINUTE);
  await page.window.QM_UPDATE.checkSilently();
  assert.equal(dialogShown(page), false, "once per process");
  page.close();

  for (const downloadUrl of [undefined, "javascript:alert(1)", "file:///etc/passwd", "ftp://x/y"]) {
    page = await restarted(answer("v0.4.0", { downloadUrl }));
    assert.equal(dialogShown(page), false, `no silent prompt for ${downloadUrl}`);
    page.close();
  }
});

test("manual check: cannot check, up to date, or the dialog with notes as text", async () => {
  let page = await updatePage({ catalogue: { ok: false, message: "坏了" } });
  await page.window.QM_UPDATE.check();
  assert.equal(toastText(page), "暂时无法检查更新，请稍后再试");
  page.close();

  for (const malformed of [{ ok: true }, { ok: true, latest: "v9" }, { ok: true, latest: { version: 9 } }, answer("版本九")]) {
    page = await updatePage({ catalogue: malformed });
    await page.window.QM_UPDATE.check();
    assert.equal(dialogShown(page), false, JSON.stringify(malformed));
    assert.match(toastText(page), /^(暂时无法检查更新，请稍后再试|当前已是最新版本 \(v0\.2\.8\))$/);
    page.close();
  }

  page = await updatePage({ catalogue: answer("v0.2.8") });
  await page.window.QM_UPDATE.check();
  assert.equal(toastText(page), "当前已是最新版本 (v0.2.8)");
  page.close();

  page = await updatePage({
    catalogue: answer("v0.3.0", { latest: { version: "v0.3.0<img src=x>", build: "b<2>", notes: "第一段\n\n\n<script>x()</script>第二段\r\n  \n第三段" } }),
    storage: { qimu_update_ignored: "v0.3.0<img src=x>" },
  });
  await page.window.QM_UPDATE.check();
  const dialog = modal(page);
  assert.equal(text(dialog.querySelector(".modal-title")), "发现新版本");
  assert.equal(dialog.querySelector(".upd-version").textContent, "v0.3.0<img src=x> · b<2>");
  assert.equal(dialog.querySelector(".upd-current").textContent, "当前版本：v0.2.8");
  assert.deepEqual([...dialog.querySelectorAll(".upd-note")].map((p) => p.textContent), ["第一段", "<script>x()</script>第二段", "第三段"]);
  assert.equal(dialog.querySelectorAll("img, script").length, 0);
  assert.equal(dialog.querySelector(".modal-foot"), null, "no standard footer");
  page.close();
});

test("立即更新 opens the download through the host, else a new page; other addresses are never opened", async () => {
  let page = await updatePage({ catalogue: answer("v0.3.0") });
  await page.window.QM_UPDATE.check();
  click(page, "[data-upd='now']");
  await settle(page);
  assert.deepEqual(page.host.invoked.filter(([n]) => n === "open_external"), [["open_external", { url: "https://qimu.example/qimu.deb" }]]);
  assert.equal(dialogShown(page), false);
  page.close();

  const host = deskHost();
  host.commands.open_external = () => { throw "打开失败：no browser"; };
  page = await updatePage({ catalogue: answer("v0.3.0"), host });
  const opened = [];
  page.window.open = (...args) => opened.push(args);
  await page.window.QM_UPDATE.check();
  click(page, "[data-upd='now']");
  await settle(page);
  assert.deepEqual(opened, [["https://qimu.example/qimu.deb", "_blank", "noopener"]]);
  page.close();

  for (const [downloadUrl, toast] of [["javascript:alert(1)", "下载地址无效，请到官网下载新版本"], [undefined, ""]]) {
    page = await updatePage({ catalogue: answer("v0.3.0", { downloadUrl }) });
    page.window.open = () => assert.fail("nothing may be opened");
    await page.window.QM_UPDATE.check();
    assert.equal(dialogShown(page), true, "the manual check shows the dialog anyway");
    click(page, "[data-upd='now']");
    await settle(page);
    assert.equal(dialogShown(page), false);
    assert.equal(page.host.invoked.filter(([n]) => n === "open_external").length, 0);
    if (toast) assert.equal(toastText(page), toast);
    page.close();
  }
});

test("without a configured server nothing is asked", async () => {
  const page = await ucPage();
  let asked = 0;
  stubCloud(page.window, { isConfigured: () => false, api: async () => { asked++; return answer("v9"); } });
  await page.window.QM_UPDATE.check();
  assert.equal(asked, 0);
  assert.equal(toastText(page), "暂时无法检查更新，请稍后再试");
  page.close();
});
