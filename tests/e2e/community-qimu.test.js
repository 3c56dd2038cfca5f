"use strict";
// The community views in Chromium against a real qimu-server and its operator commands: two
// accounts becoming friends through an invite code, a remark, a shared project, points granted by
// the operator and redeemed, a published notice in the message center, feedback reaching the
// operator, and the daily quote. One browser and one server for the file.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { sharedApp, ownProblems } = require("../support/app");
const { SERVER_BIN } = require("../support/server");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-community-shots-"));
const app = sharedApp();

/** Runs an operator command on the shared server's data folder; answers its standard output. */
function operator(...args) {
  const r = spawnSync(SERVER_BIN, ["--data", app.server().dataDir, ...args], { encoding: "utf8" });
  if (r.status !== 0) throw new Error(args[0] + " failed: " + r.stderr);
  return r.stdout;
}

let users = 0;
/** A page signed in to a new password account; answers { page, name }. */
async function signedIn(t, options = {}) {
  const name = "user" + ++users + "x" + process.pid;
  app.server().addUser(name, "secret-pass-1");
  const { page } = await app.open(t, { toasts: true, ...options });
  const ok = await page.evaluate(async ([n, p]) => {
    const r = await window.QM_CLOUD.signIn(n, p);
    if (r.ok) await window.QM_SHELL.afterAuthChange("login");
    return r.ok;
  }, [name, "secret-pass-1"]);
  assert.ok(ok, "signed in as " + name);
  return { page, name };
}

const toastSeen = (page, text) => page.waitForFunction((x) => window.__toasts.includes(x), text);
const go = (page, id) => page.evaluate((m) => window.QM_SHELL.go(m), id);
/** A screenshot in light and in dark mode. */
async function shoot(page, name) {
  for (const theme of ["light", "dark"]) {
    await page.evaluate((x) => { document.documentElement.dataset.theme = x; }, theme);
    await page.screenshot({ path: path.join(SHOTS, `${name}-${theme}.png`) });
  }
  await page.evaluate(() => { document.documentElement.dataset.theme = "light"; });
}

test("A invites B with A's code, both see each other, A sets a remark and shares a project with B", async (t) => {
  const a = await signedIn(t);
  const b = await signedIn(t);

  await go(a.page, "invite");
  await a.page.waitForFunction(() => /位新用户/.test(document.querySelector(".iv-count").textContent));
  const code = (await a.page.textContent(".iv-code")).replace("邀请码", "").trim();
  assert.match(code, /^QIMU-[A-Z0-9]{8}$/);
  await shoot(a.page, "invite");

  // B pastes a link carrying A's code.
  await go(b.page, "friends");
  await b.page.waitForSelector(".fr-list .empty");
  await b.page.fill(".fr-add-input", "https://qimu.example/?from=chat&ref=" + code.toLowerCase());
  await b.page.press(".fr-add-input", "Enter");
  await b.page.waitForSelector(".modal-confirm");
  assert.match(await b.page.textContent(".modal-confirm .confirm-text"), new RegExp("确定添加「" + a.name + "」为好友吗？"));
  await b.page.click(".modal-confirm [data-act=ok]");
  await b.page.waitForFunction(() => window.__toasts.some((x) => x.startsWith("已添加好友")));
  await b.page.waitForSelector(".fr-card");
  assert.strictEqual(await b.page.textContent(".fr-name"), a.name);
  assert.match(await b.page.textContent(".fr-id"), /^账号ID: \d{8}$/);

  // Binding A's own code from A's side is refused.
  await go(a.page, "friends");
  await a.page.waitForSelector(".fr-card");
  assert.strictEqual(await a.page.textContent(".fr-name"), b.name);
  await a.page.fill(".fr-add-input", code);
  await a.page.click(".fr-add-btn");
  await a.page.click(".modal-confirm [data-act=ok]");
  await toastSeen(a.page, "不能添加自己为好友");

  // A's remark, shown in place.
  await a.page.click(".fr-remark");
  await a.page.fill(".fr-remark-input", "产品组 · <b>B</b>");
  await a.page.click(".fr-remark-dialog [data-act=ok]");
  await toastSeen(a.page, "备注已保存");
  assert.strictEqual(await a.page.textContent(".fr-name"), "产品组 · <b>B</b>");
  await shoot(a.page, "friends");

  // A shares a project with B.
  await a.page.evaluate(() => window.QM_ACTIONS.setTodoTags(["协作项目"]));
  await go(a.page, "todo");
  await a.page.evaluate(() => window.QM_PROJECTS.share("协作项目"));
  await a.page.waitForSelector(".sh-friends [data-tick]");
  assert.strictEqual(await a.page.textContent(".sh-friends .sh-name"), "产品组 · <b>B</b>");
  await shoot(a.page, "share-dialog");
  await a.page.check(".sh-friends [data-tick]");
  await a.page.click("[data-add]");
  await toastSeen(a.page, "已邀请 1 位好友协作");
  const members = await a.page.evaluate(() => window.QM_PROJECTS.styleOf("协作项目").members);
  assert.strictEqual(members.length, 1);
  assert.strictEqual(members[0].name, "产品组 · <b>B</b>");
  assert.match(await a.page.textContent(".sh-friend-list"), /好友都已在协作名单里/);
  assert.deepStrictEqual(ownProblems(a.page), []);
  assert.deepStrictEqual(ownProblems(b.page), []);
});

test("points granted by the operator are redeemed for membership days", async (t) => {
  const b = await signedIn(t);
  operator("grant-points", b.name, "100", "--reason", "内测奖励");
  await b.page.evaluate(() => window.QM_MODULES.member.open());
  await b.page.waitForFunction(() => /100 积分/.test(document.querySelector(".mb-points-card").textContent));
  assert.strictEqual(await b.page.textContent(".mb-status-name"), "未开通会员");
  await shoot(b.page, "member");
  await b.page.click(".mb-points-card");
  await b.page.waitForSelector(".mb-history tbody tr:not(:has(td[colspan]))");
  assert.match(await b.page.textContent(".mb-history tbody"), /后台调整\s*内测奖励\s*\+100\s*100/);
  await b.page.click("[data-days='7']");
  await b.page.click("[data-act=redeem]");
  await b.page.click(".modal-confirm [data-act=ok]");
  await toastSeen(b.page, "兑换成功：已到账 7 天会员");
  await b.page.waitForFunction(() => /30 分/.test(document.querySelector(".mb-balance-card").textContent));
  assert.strictEqual((await b.page.textContent("#headerPointsVal")).trim(), "30", "the title bar follows");
  await b.page.waitForFunction(() => /兑换会员/.test(document.querySelector(".mb-history tbody").textContent));
  await shoot(b.page, "points");
  await b.page.click("[data-act=back]");
  assert.match(await b.page.textContent(".mb-status"), /高级会员[\s\S]*剩余 7 天/);
});

test("a published notice appears unread and moves to read; feedback reaches the operator", async (t) => {
  const { page } = await app.open(t, { toasts: true });
  operator("publish-notice", "--title", "<b>新版本</b>上线", "--summary", "修复了同步问题", "--route", "calendar");
  await go(page, "messages");
  await page.click("[data-tab=unread]");
  const row = page.locator(".msg-row", { hasText: "<b>新版本</b>上线" });
  await row.waitFor();
  assert.match(await row.locator("xpath=..").getAttribute("class"), /unread/);
  await row.click();
  assert.match(await page.textContent(".msg-detail"), /栖木官方客服[\s\S]*修复了同步问题[\s\S]*前往日历/);
  await shoot(page, "messages");
  await page.click("[data-tab=read]");
  await page.locator(".msg-row", { hasText: "新版本" }).waitFor();
  await page.click("[data-tab=unread]");
  assert.strictEqual(await page.locator(".msg-row", { hasText: "新版本" }).count(), 0);

  await go(page, "feedback");
  await page.click("[data-kind=bug]");
  await page.fill(".fb-text", "  同步偶尔很慢 <script>x</script> ");
  await page.fill(".fb-contact", "qimu@example.com");
  await shoot(page, "feedback");
  await page.click(".fb-submit");
  await toastSeen(page, "感谢您的反馈");
  const listed = operator("list-feedback");
  assert.match(listed, /bug/);
  assert.match(listed, /同步偶尔很慢 <script>x<\/script>/);
  assert.match(listed, /qimu@example\.com/);
  assert.deepStrictEqual(ownProblems(page), []);
});

test("the daily quote: the server's sentence of the day, switching, a like and a comment", async (t) => {
  const { page } = await app.open(t, { toasts: true });
  const today = await page.evaluate(async () => (await window.QM_CLOUD.getTodayQuote()).quote.text);
  await go(page, "quote");
  await page.waitForFunction((x) => document.querySelector(".qt-text") && document.querySelector(".qt-text").textContent === x, today);
  await page.click(".qt-switch");
  await page.waitForFunction((x) => !document.querySelector(".qt-switch").disabled && document.querySelector(".qt-text").textContent !== x, today);
  await page.click(".qt-like");
  await page.waitForFunction(() => /已赞/.test(document.querySelector(".qt-like").textContent));
  await page.fill(".qt-input", "好句子");
  await page.press(".qt-input", "Enter");
  await page.waitForSelector(".qt-comments li");
  await shoot(page, "quote");
  const cached = await page.evaluate(() => JSON.parse(localStorage.getItem("qimu_last_quote")).text);
  assert.strictEqual(cached, await page.textContent(".qt-text"));
  assert.deepStrictEqual(ownProblems(page), []);
});
