"use strict";
// Notes in Chromium: the real page served over HTTP, synced to a real qimu-server; one browser and
// one server for the file, a fresh browser context per test. The editing commands, paste and the
// selection are the browser's own here.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { sharedApp, serverDoc, ownProblems } = require("../support/app");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-memo-shots-"));

const app = sharedApp();
let users = 0;

async function openNotes(t, options = {}) {
  const opened = await app.open(t, { toasts: true, ...options });
  const { page } = opened;
  await page.evaluate(() => QM_SHELL.go("memo"));
  await page.waitForSelector(".memo-view");
  return opened;
}

/** A new account on the shared server, signed in on `page` as a user of the app would be. */
async function signIn(page, name) {
  const r = await page.evaluate(async ([user, pass]) => {
    const answer = await QM_CLOUD.signIn(user, pass);
    if (answer.ok) await QM_SHELL.afterAuthChange("login");
    return answer;
  }, [name, "memo-pass-1"]);
  assert.equal(r.ok, true, JSON.stringify(r));
}

function newAccount() {
  const name = `memo${++users}`;
  app.server().addUser(name, "memo-pass-1");
  return name;
}

const tool = (page, key) => page.locator(`.memo-tool[data-tool='${key}']`);
const activeClass = (page) => page.evaluate(() => document.activeElement.className);
const selectionText = (page) => page.evaluate(() => getSelection().toString());

/** Selects `text` inside the note's body (its first occurrence). */
function selectInBody(page, text) {
  return page.evaluate((wanted) => {
    const body = document.querySelector(".memo-body");
    const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const at = n.data.indexOf(wanted);
      if (at < 0) continue;
      const r = document.createRange();
      r.setStart(n, at);
      r.setEnd(n, at + wanted.length);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
      return true;
    }
    return false;
  }, text);
}

test("a note with a heading, a bold word and a list syncs plain text; another device signed in sees it", async (t) => {
  const account = newAccount();
  const { page } = await openNotes(t);
  await signIn(page, account);
  await page.evaluate(() => QM_SHELL.go("memo"));

  await page.click("[data-act='new']");
  assert.equal(await activeClass(page), "memo-title");
  await page.keyboard.type("周会纪要");
  await page.keyboard.press("Enter");
  assert.equal(await activeClass(page), "memo-body");

  await page.keyboard.type("本周进展");
  await tool(page, "h2").click();
  assert.equal(await activeClass(page), "memo-body", "a tool leaves the focus in the text");
  await page.keyboard.press("End");
  await page.keyboard.press("Enter");
  await page.keyboard.type("完成了登录和同步");
  assert.ok(await selectInBody(page, "同步"));
  await tool(page, "bold").click();
  assert.equal(await selectionText(page), "同步", "the selection is kept");
  assert.equal(await activeClass(page), "memo-body");
  await page.keyboard.press("End");
  await page.keyboard.press("Enter");
  await tool(page, "ul").click();
  await page.keyboard.type("第一项");
  await page.keyboard.press("Enter");
  await page.keyboard.type("第二项");
  await page.waitForFunction(() => document.querySelector(".memo-count").textContent === "字数：18");

  const markup = await page.innerHTML(".memo-body");
  assert.match(markup, /<h2>本周进展<\/h2>/);
  assert.match(markup, /<b>同步<\/b>/);
  assert.match(markup, /<ul><li>(<b>)?第一项(<\/b>)?<\/li><li>(<b>)?第二项(<\/b>)?<\/li><\/ul>/);
  assert.doesNotMatch(markup, /<p>\s*<ul>/, "the list is not left inside a paragraph");

  // Saved 700 ms after the last keystroke, pushed, and on the server as plain text.
  await page.waitForFunction(() => QM_STORE.field("memos")[0].body.includes("第二项"));
  const doc = await serverDoc(page);
  const memo = doc.memos[0];
  assert.equal(memo.title, "周会纪要");
  assert.equal(memo.body, "本周进展\n完成了登录和同步\n第一项\n第二项");
  assert.deepEqual(Object.keys(memo).sort(), ["body", "created", "id", "title", "updated"]);
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(SHOTS, "memo-light.png") });

  // A second profile signed in to the same account sees the text (without this device's markup).
  const other = await openNotes(t);
  await signIn(other.page, account);
  await other.page.evaluate(() => QM_SHELL.go("memo"));
  await other.page.waitForSelector(".memo-card");
  assert.equal(await other.page.inputValue(".memo-title"), "周会纪要");
  assert.equal(await other.page.innerHTML(".memo-body"), "<p>本周进展</p><p>完成了登录和同步</p><p>第一项</p><p>第二项</p>");
  await other.page.click("#tb-appearance");
  await other.page.waitForTimeout(300);
  await other.page.screenshot({ path: path.join(SHOTS, "memo-dark.png") });
  assert.deepEqual(ownProblems(page), []);
  assert.deepEqual(ownProblems(other.page), []);
});

test("paste as plain text, links, and the toolbar by keyboard", async (t) => {
  const { page } = await openNotes(t, { storage: { qimu_cloud_off: "1" } });
  await page.click("[data-act='new']");
  await page.keyboard.press("Enter");
  await page.keyboard.type("看这里：");

  // Rich text on the clipboard arrives as its plain text.
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData("text/html", "<img src=x onerror=\"window.__pwned=1\"><b>粗体</b><script>window.__pwned=1</script>");
    data.setData("text/plain", "粗体 <b>标签</b>\n第二行");
    document.querySelector(".memo-body").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  });
  assert.equal(await page.evaluate(() => document.querySelectorAll(".memo-body img, .memo-body b, .memo-body script").length), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await page.evaluate(() => QM_MEMO_TEXT.project(document.querySelector(".memo-body"))), "看这里：粗体 <b>标签</b>\n第二行");

  // A link on the selected word; a javascript: address is refused and the dialog stays.
  assert.ok(await selectInBody(page, "第二行"));
  await tool(page, "link").click();
  const input = page.locator(".memo-link-input");
  await input.fill("javascript:alert(1)");
  await input.press("Enter");
  await page.waitForFunction(() => window.__toasts.includes("链接只能是 http、https 或 mailto 地址"));
  await input.fill("qimu.app/notes");
  await input.press("Enter");
  await page.locator(".memo-link-dialog").waitFor({ state: "detached" });
  assert.equal(await page.innerHTML(".memo-body a"), "第二行");
  assert.equal(await page.getAttribute(".memo-body a", "href"), "https://qimu.app/notes");
  assert.equal(await activeClass(page), "memo-body");
  // Without a selection the address itself becomes the link.
  await page.keyboard.press("End");
  await tool(page, "link").click();
  await input.fill("mailto:hi@qimu.app");
  await page.click(".memo-link-dialog [data-act='ok']");
  assert.deepEqual(await page.$$eval(".memo-body a", (as) => as.map((a) => [a.textContent, a.getAttribute("href")])),
    [["第二行", "https://qimu.app/notes"], ["mailto:hi@qimu.app", "mailto:hi@qimu.app"]]);

  // Keyboard only: Shift+Tab from the text reaches the toolbar (one tab stop), arrows walk it, Enter
  // applies the tool to the text's selection.
  assert.ok(await selectInBody(page, "看这里"));
  await page.keyboard.press("Shift+Tab");
  assert.equal(await page.evaluate(() => document.activeElement.dataset.tool), "undo");
  for (let i = 0; i < 17; i++) await page.keyboard.press("ArrowRight");
  assert.equal(await page.evaluate(() => document.activeElement.dataset.tool), "italic");
  await page.keyboard.press("Enter");
  assert.match(await page.innerHTML(".memo-body"), /<i>看这里<\/i>/);
  assert.equal(await activeClass(page), "memo-body");

  // Undo with nothing left to undo is quiet; an unavailable tool explains itself.
  await page.evaluate(() => { window.__toasts.length = 0; });
  for (let i = 0; i < 12; i++) await tool(page, "undo").click();
  assert.deepEqual(await page.evaluate(() => window.__toasts.filter((x) => x)), []);
  await tool(page, "crop").click({ force: true }); // aria-disabled: playwright would wait for it to be enabled
  await page.waitForFunction(() => window.__toasts.includes("正文里的图片才谈得上裁切，而桌面端笔记不做插图"));
  assert.deepEqual(ownProblems(page), []);
});

test("a click on another card while typing saves the note and opens the card", async (t) => {
  const memos = [
    { id: "a", title: "甲", body: "甲的正文", created: Date.now() - 60000 },
    { id: "b", title: "乙", body: "乙的正文", created: Date.now() - 120000 },
  ];
  const { page } = await openNotes(t, { storage: { qimu_cloud_off: "1", qimu_payload_v1: JSON.stringify({ memos }) } });
  await page.click(".memo-card[data-id='b'] .memo-card-open");
  await page.click(".memo-body");
  await page.keyboard.press("End");
  await page.keyboard.type("，补一句");
  // The save (on blur) moves 乙 to the top of the list, under the pointer: the click still lands.
  await page.click(".memo-card[data-id='a'] .memo-card-open");
  assert.equal(await page.inputValue(".memo-title"), "甲");
  assert.equal(await page.evaluate(() => QM_STORE.field("memos").find((m) => m.id === "b").body), "乙的正文，补一句");
  await page.waitForFunction(() => document.querySelector(".memo-card").dataset.id === "b");
  assert.equal(await page.getAttribute(".memo-card.on", "data-id"), "a");
});

test("sharing: a friend found through the friend list joins the category's members", async (t) => {
  const account = newAccount();
  const { page } = await openNotes(t);
  await signIn(page, account);
  let requests = 0;
  // The friend list, as the server will answer it.
  await page.route("**/api/invite/friends", (route) => {
    requests++;
    route.fulfill({
      status: 200,
      contentType: "application/json",
      headers: { "access-control-allow-origin": "*" },
      body: JSON.stringify({ ok: true, total: 2, friends: [{ uid: "u-1", name: "Alice Wang", avatar: "/missing.png" }, { uid: "u-2", name: "小明" }] }),
    });
  });
  await page.evaluate(() => QM_SHELL.go("memo"));
  await page.click("[data-act='add-cat']");
  await page.fill(".memo-dlg-name", "项目资料");
  await page.click(".modal [data-act='share']");
  await page.fill(".memo-share-input", "alice");
  await page.press(".memo-share-input", "Enter");
  await page.locator(".memo-share-row", { hasText: "Alice Wang" }).waitFor();
  await page.click(".memo-perm");
  await page.locator(".dropdown-menu .dd-item", { hasText: "只读" }).click();
  await page.fill(".memo-share-input", "小明");
  await page.click(".memo-share [data-act='find']");
  await page.locator(".memo-share-row", { hasText: "小明" }).waitFor();
  // The broken picture gave way to the first letter.
  await page.waitForFunction(() => !document.querySelector(".memo-share-row img"));
  assert.equal(await page.textContent(".memo-share-row .memo-avatar"), "A");
  await page.waitForTimeout(250);
  await page.screenshot({ path: path.join(SHOTS, "memo-share.png") });
  await page.keyboard.press("Escape");
  assert.equal(await page.locator(".memo-avatars .memo-avatar").count(), 2);
  await page.press(".memo-dlg-name", "Enter");
  await page.locator(".memo-cat", { hasText: "项目资料" }).waitFor();
  assert.equal(requests, 1, "the friend list is fetched once per visit");
  const meta = await page.evaluate(() => JSON.parse(localStorage.getItem("qimu_note_meta")));
  const key = Object.keys(meta).find((k) => k.startsWith("cat:"));
  assert.deepEqual(meta[key].members.map((m) => [m.uid, m.perm]), [["u-1", "member"], ["u-2", "readonly"]]);
});

test("Markdown export is a download in the browser", async (t) => {
  const memos = [{ id: "a", title: "读书笔记", body: "第一章\n\n第二章", created: new Date(2026, 2, 1, 8, 5).getTime() }];
  const { page } = await openNotes(t, { storage: { qimu_cloud_off: "1", qimu_payload_v1: JSON.stringify({ memos }) } });
  await page.click("[data-act='details']");
  await page.locator(".memo-details").waitFor();
  const download = page.waitForEvent("download");
  await page.click(".memo-details [data-act='export']");
  const file = await download;
  assert.equal(file.suggestedFilename(), "qimu-note-读书笔记.md");
  const text = fs.readFileSync(await file.path(), "utf8");
  assert.equal(text, "# 读书笔记\n\n- 创建：2026年03月01日 08:05\n- 修改：—\n- 目录：不选择\n\n第一章\n\n第二章");
  await page.waitForFunction(() => window.__toasts.includes("已导出"));
});

test("at 960 × 640 with the largest text everything stays inside the window", async (t) => {
  const long = Array.from({ length: 40 }, (_, i) => `第 ${i + 1} 段：一段足够长的文字，用来看正文区域的滚动和换行是否正常。`).join("\n");
  const memos = [
    { id: "a", title: "很长很长很长很长的一个笔记标题，看看会不会撑破卡片", body: long, created: Date.now() - 60000, pinned: true },
    { id: "b", title: "第二条", body: "短", created: Date.now() - 120000 },
  ];
  const { page } = await openNotes(t, {
    width: 960, height: 640,
    storage: {
      qimu_cloud_off: "1", qimu_payload_v1: JSON.stringify({ memos }), qimu_settings_v1: JSON.stringify({ fontSize: 18 }),
      qimu_note_cats: JSON.stringify([{ id: "c1", name: "一个名字特别长的目录会被截断", parent: "" }]),
    },
  });
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(SHOTS, "memo-960-font18.png") });
  const spill = await page.evaluate(() => {
    const out = [];
    for (const el of document.querySelectorAll(".memo-view *")) {
      const r = el.getBoundingClientRect();
      if (!r.width || !r.height) continue;
      if (el.closest(".memo-tools, .memo-cards, .memo-body, .memo-cats")) continue; // these scroll
      if (r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) out.push(el.className || el.tagName);
    }
    return out;
  });
  assert.deepEqual(spill, []);
  assert.equal(await page.evaluate(() => {
    const count = document.querySelector(".memo-count").getBoundingClientRect();
    return count.bottom <= innerHeight && count.height > 0;
  }), true, "the word count is visible");
  const name = page.locator(".memo-cat", { hasText: "一个名字特别长的目录" });
  assert.equal(await name.getAttribute("title"), "一个名字特别长的目录会被截断", "a truncated name keeps a tooltip");
});
