"use strict";
// Notes in the real page (frame, store, actions, kit, popovers) in jsdom: the save rules, the
// list, categories, pinning, deletion, the stale-markup rule, the tools that answer without the
// engine, paste, the dialogs and the Markdown export.
const test = require("node:test");
const assert = require("node:assert");
const { createAppPage, createPage, BASE_SCRIPTS } = require("./harness");

// Wednesday 4 March 2026, 10:00 local time.
const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();
const HOUR = 3600000;
const KEYS = { cats: "qimu_note_cats", meta: "qimu_note_meta", html: "qimu_note_html" };

const M = (id, title, body, extra = {}) => ({ id, title, body, created: NOW - 10 * HOUR, ...extra });

async function open({ memos = [], storage = {}, now = NOW, setup, quota } = {}) {
  const page = await createAppPage({ now, quota, storage: { qimu_payload_v1: JSON.stringify({ memos }), ...storage }, setup });
  const w = page.window;
  const doc = w.document;
  let commits = 0;
  const commit = w.QM_STORE.commit;
  w.QM_STORE.commit = (...args) => {
    commits++;
    return commit(...args);
  };
  w.QM_SHELL.go("memo");
  const $ = (sel) => doc.querySelector(sel);
  const $$ = (sel) => [...doc.querySelectorAll(sel)];
  const v = {
    page, w, doc, $, $$,
    commits: () => commits,
    click(node) {
      assert.ok(node, "the element to click exists");
      node.dispatchEvent(new w.MouseEvent("click", { bubbles: true, cancelable: true }));
    },
    key(node, key, extra = {}) {
      const e = new w.KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...extra });
      node.dispatchEvent(e);
      return e;
    },
    tick: (ms) => page.clock.tick(ms),
    settle: () => page.clock.tickAsync(0),
    memos: () => w.QM_STORE.field("memos"),
    memo: (id) => w.QM_STORE.field("memos").find((m) => m.id === id),
    local: (k) => JSON.parse(w.localStorage.getItem(KEYS[k])),
    cards: () => $$(".memo-card .memo-card-title > span:last-child").map((s) => s.textContent),
    openCard: () => ($(".memo-card.on") || {}).dataset?.id,
    toast: () => $("#toast").textContent,
    body: () => $(".memo-body"),
    title: () => $(".memo-title"),
    typeBody(markup) {
      const body = v.body();
      body.innerHTML = markup;
      body.dispatchEvent(new w.Event("input", { bubbles: true }));
    },
    typeTitle(text) {
      const t = v.title();
      t.value = text;
      t.dispatchEvent(new w.Event("input", { bubbles: true }));
    },
    blur(node) {
      node.dispatchEvent(new w.FocusEvent("focusout", { bubbles: true }));
    },
    menu: () => $$(".dropdown-menu .dd-item").map((r) => r.textContent.trim()),
    pick(label) {
      v.click($$(".dropdown-menu .dd-item").find((r) => r.querySelector(".dd-label").textContent === label));
    },
    /** Another device's change, arriving through the store as a pull would bring it. */
    remote(memos) {
      commit({ memos });
    },
  };
  return v;
}

test("mount: default categories, the first note open, everything from other clients shown as text", async () => {
  const v = await open({
    memos: [
      M("old", "旧", "x", { created: NOW - 50 * HOUR }),
      M("evil", "<img src=x onerror=alert(1)>", "<script>alert(1)</script>\n第二行", { updated: NOW - HOUR }),
      { id: 7, title: "数字 id 的记录不能编辑" },
      { id: "odd", title: 42, body: null, created: "昨天", pinned: "yes" },
    ],
  });
  assert.deepEqual(v.local("cats"), [{ id: "c_my", name: "我的笔记", parent: "" }, { id: "c_today", name: "今天要做的事", parent: "" }]);
  assert.deepEqual(v.$$(".memo-cat span").map((s) => s.textContent), ["全部目录(3)", "我的笔记", "今天要做的事"]);
  assert.deepEqual(v.cards(), ["42", "<img src=x onerror=alert(1)>", "旧"], "pinned first (a truthy pinned), then newest first");
  assert.equal(v.openCard(), "odd");
  assert.equal(v.$(".memo-card .memo-card-time").textContent, "", "a note without times has no time line");
  assert.equal(v.doc.querySelectorAll(".memo-cards img, .memo-cards script, .memo-body img, .memo-body script").length, 0);

  v.click(v.$$(".memo-card-open")[1]);
  assert.equal(v.title().value, "<img src=x onerror=alert(1)>");
  assert.equal(v.body().innerHTML, "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p><p>第二行</p>");
  assert.equal(v.$(".memo-count").textContent, "字数：28");
  assert.equal(v.commits(), 0, "viewing notes writes nothing");
  assert.equal(v.w.localStorage.getItem(KEYS.html), null);
  assert.equal(v.$(".main-top").hidden, true, "the frame's title row is hidden");
  v.page.close();
});

test("unreadable local values fall back to their defaults", async () => {
  const broken = [
    { [KEYS.cats]: "{not json", [KEYS.meta]: "[1,2]", [KEYS.html]: "\"just a string\"" },
    { [KEYS.cats]: "[]", [KEYS.meta]: "null", [KEYS.html]: "[{\"html\":1}]" },
    { [KEYS.cats]: JSON.stringify([{ name: "无 id" }, null, 3]), [KEYS.meta]: "7", [KEYS.html]: "{\"m1\":{\"html\":5}}" },
  ];
  for (const storage of broken) {
    const v = await open({ memos: [M("m1", "笔记", "正文")], storage, setup: (w) => { w.console.warn = () => {}; } });
    assert.deepEqual(v.local("cats").map((c) => c.id), ["c_my", "c_today"], JSON.stringify(storage));
    assert.equal(v.body().innerHTML, "<p>正文</p>");
    assert.deepEqual(v.page.errors, []);
    v.page.close();
  }
});

test("saving: nothing for a note only viewed; typing saves after 700 ms, on blur and before another note", async () => {
  const v = await open({ memos: [M("a", "甲", "第一行"), M("b", "乙", "乙的正文", { created: NOW - 20 * HOUR })] });
  assert.equal(v.openCard(), "a");
  v.tick(5000);
  assert.equal(v.commits(), 0);

  v.typeBody("<h1>标题</h1><p>一个<b>粗体</b>词</p><p><br></p><p><br></p><p><br></p><p><br></p><ul><li>一</li><li>二</li></ul>");
  v.tick(699);
  assert.equal(v.commits(), 0, "not before 700 ms");
  v.typeBody(v.body().innerHTML + "<p>再一行</p>"); // a second keystroke restarts the timer
  v.tick(699);
  assert.equal(v.commits(), 0);
  v.tick(1);
  assert.equal(v.commits(), 1);
  const saved = v.memo("a");
  assert.equal(saved.body, "标题\n一个粗体词\n\n一\n二\n再一行");
  assert.equal(saved.updated, NOW + 6399);
  assert.deepEqual(Object.keys(saved).sort(), ["body", "created", "id", "title", "updated"]);
  assert.equal(v.local("html").a.html, v.body().innerHTML, "the markup stays on this device");

  // Clearing the title stores the placeholder title.
  v.typeTitle("   ");
  v.tick(700);
  assert.equal(v.memo("a").title, "(无标题)");
  assert.equal(v.title().value, "   ", "the field keeps what the user typed");

  // Enter in the title moves to the body; a blur saves at once.
  const enter = v.key(v.title(), "Enter");
  assert.equal(enter.defaultPrevented, true);
  assert.equal(v.doc.activeElement, v.body());
  v.typeTitle("甲改");
  v.blur(v.title());
  assert.equal(v.memo("a").title, "甲改");

  // Opening another note saves the open one first.
  v.typeBody("<p>最后一句</p>");
  const before = v.commits();
  v.click(v.$(".memo-card[data-id='b'] .memo-card-open"));
  assert.equal(v.commits(), before + 1);
  assert.equal(v.memo("a").body, "最后一句");
  assert.equal(v.title().value, "乙");
  v.tick(2000);
  assert.equal(v.commits(), before + 1, "the newly opened note was only viewed");

  // Leaving the module saves too.
  v.typeBody("<p>离开前</p>");
  v.w.QM_SHELL.go("todo");
  assert.equal(v.memo("b").body, "离开前");
  v.page.close();
});

test("a note deleted elsewhere is not written back by a pending save", async () => {
  const v = await open({ memos: [M("a", "甲", "x"), M("b", "乙", "y", { created: NOW - 20 * HOUR })] });
  v.typeBody("<p>还在打字</p>");
  v.remote([v.memo("b")]);
  v.tick(0);
  assert.deepEqual(v.cards(), ["乙"]);
  assert.equal(v.body().textContent, "还在打字", "the editor is left alone");
  const before = v.commits();
  v.tick(700);
  assert.equal(v.commits(), before, "nothing written");
  assert.deepEqual(v.memos().map((m) => m.id), ["b"]);
  assert.equal(v.toast(), "这条笔记已在别处删除，刚才的改动没有保存");
  v.page.close();
});

test("a change from another device: the open note shows the new text and stale markup is dropped", async () => {
  const page = createPage({ scripts: [...BASE_SCRIPTS, "modules/memo/text.js"] });
  const sum = page.window.QM_MEMO_TEXT.checksum;
  const storage = {
    [KEYS.html]: JSON.stringify({
      a: { html: "<p><b>本机</b>格式</p>", sum: sum("本机格式") },
      b: { html: "<p><i>过期</i>的格式</p>", sum: sum("过期的格式") },
      c: "<p>旧版本存的<b>标记</b></p>", // markup without its fingerprint
    }),
  };
  page.close();
  const v = await open({
    memos: [M("a", "甲", "本机格式"), M("b", "乙", "手机上改过", { created: NOW - 20 * HOUR }), M("c", "丙", "旧版本存的标记", { created: NOW - 30 * HOUR })],
    storage,
  });
  assert.equal(v.body().innerHTML, "<p><b>本机</b>格式</p>", "markup that still matches the body is used");

  // Edited on the phone while this device was away: the phone's text, not the old markup.
  v.click(v.$(".memo-card[data-id='b'] .memo-card-open"));
  assert.equal(v.body().innerHTML, "<p>手机上改过</p>");
  assert.equal(v.local("html").b, undefined);
  v.click(v.$(".memo-card[data-id='c'] .memo-card-open"));
  assert.equal(v.body().innerHTML, "<p>旧版本存的<b>标记</b></p>", "markup that projects to the body is kept");

  // Edited on the phone while the note is open here and nothing is pending.
  v.click(v.$(".memo-card[data-id='a'] .memo-card-open"));
  v.body().focus();
  v.remote(v.memos().map((m) => (m.id === "a" ? { ...m, title: "甲（手机）", body: "手机上的新文字\n第二行", updated: NOW + 5 } : m)));
  assert.equal(v.body().innerHTML, "<p>手机上的新文字</p><p>第二行</p>");
  assert.equal(v.title().value, "甲（手机）");
  assert.equal(v.local("html").a, undefined, "the stale markup is gone");
  assert.equal(v.commits(), 0, "showing it wrote nothing");
  // The next save here keeps the other device's text.
  v.typeBody(v.body().innerHTML + "<p>本机补一句</p>");
  v.tick(700);
  assert.equal(v.memo("a").body, "手机上的新文字\n第二行\n本机补一句");
  assert.equal(v.memo("a").title, "甲（手机）");

  // With typing pending here, a sync leaves the editor (caret, unsaved text) alone.
  v.typeBody("<p>未保存的输入</p>");
  v.remote(v.memos().map((m) => (m.id === "a" ? { ...m, body: "又改了", updated: NOW + 9 } : m)));
  assert.equal(v.body().innerHTML, "<p>未保存的输入</p>");
  v.page.close();
});

test("pinning leaves the update time alone; the card menu", async () => {
  const v = await open({ memos: [M("a", "甲", "x", { updated: NOW - 2 * HOUR }), M("b", "乙", "y", { updated: NOW - HOUR })] });
  assert.deepEqual(v.cards(), ["乙", "甲"]);
  const time = v.$(".memo-card[data-id='a'] .memo-card-time").textContent;
  v.click(v.$(".memo-card[data-id='a'] .memo-card-more"));
  assert.deepEqual(v.menu(), ["固定到悬浮窗", "置顶", "删除"]);
  const ball = v.$(".dropdown-menu .dd-item");
  assert.equal(ball.getAttribute("title"), "悬浮球目前只显示未完成数，还不能把单条笔记钉上去");
  v.click(ball);
  assert.ok(v.$(".dropdown-menu"), "a disabled row does nothing");
  v.pick("置顶");
  assert.equal(v.toast(), "已置顶");
  assert.deepEqual(v.memo("a"), M("a", "甲", "x", { updated: NOW - 2 * HOUR, pinned: true }));
  v.tick(0);
  assert.deepEqual(v.cards(), ["甲", "乙"]);
  assert.ok(v.$(".memo-card[data-id='a'] .memo-pin"));
  assert.equal(v.$(".memo-card[data-id='a'] .memo-card-time").textContent, time);

  v.click(v.$(".memo-card[data-id='a'] .memo-card-more"));
  assert.deepEqual(v.menu(), ["固定到悬浮窗", "取消置顶", "删除"]);
  assert.ok(v.$$(".dropdown-menu .dd-item")[1].classList.contains("active"));
  v.pick("取消置顶");
  assert.equal(v.toast(), "已取消置顶");
  assert.equal("pinned" in v.memo("a"), false, "unpinning removes the key");
  assert.equal(v.memo("a").updated, NOW - 2 * HOUR);
  v.page.close();
});

test("deleting the open note: into the trash, its markup and category gone, the editor empty", async () => {
  const v = await open({
    memos: [M("a", "甲", "x"), M("b", "乙", "y", { created: NOW - 20 * HOUR })],
    storage: { [KEYS.meta]: JSON.stringify({ a: { cat: "c_my" }, b: { cat: "c_my" } }) },
  });
  v.typeBody("<p><b>x</b></p>");
  v.tick(700);
  assert.ok(v.local("html").a);
  v.click(v.$(".memo-card[data-id='a'] .memo-card-more"));
  v.pick("删除");
  assert.equal(v.$(".modal-title").textContent, "删除笔记");
  assert.equal(v.$(".modal .confirm-text").textContent, "「甲」会先进回收站，30 天内可以恢复。");
  assert.equal(v.$(".modal [data-act='ok']").textContent, "删除");
  v.click(v.$(".modal [data-act='ok']"));
  await v.settle();
  assert.equal(v.toast(), "已删除");
  assert.deepEqual(v.memos().map((m) => m.id), ["b"]);
  const trash = v.w.QM_STORE.field("trash")[0];
  assert.deepEqual([trash.kind, trash.title, trash.payload.id], ["memo", "甲", "a"]);
  assert.equal(v.local("html").a, undefined);
  assert.deepEqual(v.local("meta"), { b: { cat: "c_my" } });
  assert.equal(v.$(".memo-body"), null);
  assert.equal(v.$(".memo-editor-col .empty-title").textContent, "还没有选中笔记");
  assert.equal(v.openCard(), undefined, "no other note is opened");
  v.page.close();
});

test("a new note with 全部目录 selected lands in the first category, on top, title selected", async () => {
  const v = await open({
    memos: [M("p", "置顶的", "x", { pinned: true }), M("a", "甲", "y", { updated: NOW - HOUR })],
    storage: { [KEYS.cats]: JSON.stringify([{ id: "c1", name: "工作", parent: "" }, { id: "c2", name: "生活", parent: "" }]) },
  });
  v.tick(60000);
  v.click(v.$("[data-act='new']"));
  const made = v.memos()[0];
  assert.deepEqual([made.title, made.body, made.created], ["(无标题)", "", NOW + 60000]);
  assert.equal(v.w.QM_STORE.field("trace")[0].text, "记了一条备忘录「(无标题)」");
  assert.equal(v.local("meta")[made.id].cat, "c1");
  assert.deepEqual(v.cards(), ["置顶的", "(无标题)", "甲"], "first after the pinned notes");
  assert.equal(v.openCard(), made.id);
  assert.equal(v.doc.activeElement, v.title());
  assert.equal([v.title().selectionStart, v.title().selectionEnd].join(), "0,5");
  assert.equal(v.$(`.memo-card[data-id='${made.id}'] .memo-card-time`).textContent, "今天 10:01");
  v.tick(5000);
  assert.equal(v.memo(made.id).updated, undefined, "a new note is not saved until it is changed");

  // In a category it lands there; the quick-note entry does the same from another module.
  v.click(v.$(".memo-cat[data-cat='c2']"));
  v.w.QM_SHELL.go("todo");
  v.w.QM_MODULES.memo.newMemo();
  assert.equal(v.w.QM_SHELL.getCurrent(), "memo");
  const second = v.memos()[0];
  assert.equal(v.local("meta")[second.id].cat, "c2");
  assert.deepEqual(v.cards(), ["(无标题)"]);
  v.page.close();
});

test("search: every keystroke filters; a hidden box still filters; the empty list names its category", async () => {
  const v = await open({
    memos: [M("a", "周报", "本周完成 X"), M("b", "购物", "牛奶 鸡蛋", { created: NOW - 20 * HOUR }), M("c", "Weekly", "english", { created: NOW - 30 * HOUR })],
    storage: { [KEYS.meta]: JSON.stringify({ a: { cat: "c_my" } }) },
  });
  v.click(v.$("[data-act='search']"));
  const input = v.$(".memo-search-input");
  assert.equal(v.$(".memo-search").hidden, false);
  assert.equal(v.doc.activeElement, input);
  const type = (text) => {
    input.value = text;
    input.dispatchEvent(new v.w.Event("input", { bubbles: true }));
  };
  const cases = [["牛奶", ["购物"]], ["  WEEK ", ["Weekly"]], ["本周", ["周报"]], ["", ["周报", "购物", "Weekly"]], ["zz", []]];
  for (const [kw, want] of cases) {
    type(kw);
    assert.deepEqual(v.cards(), want, kw);
    assert.equal(v.doc.activeElement, input, "the box is not redrawn");
  }
  assert.equal(v.$(".memo-empty .empty-title").textContent, "「全部目录」里还没有笔记");
  assert.equal(v.$(".memo-empty .empty-sub").textContent, "点上方「+ 添加笔记」记下第一条");
  type("周");
  v.click(v.$("[data-act='search']"));
  assert.equal(v.$(".memo-search").hidden, true);
  assert.deepEqual(v.cards(), ["周报"], "hiding the box keeps the filter");
  assert.ok(v.$("[data-act='search']").classList.contains("filtering"));
  assert.equal(v.$("[data-act='search']").getAttribute("aria-label"), "搜索（正在筛选：周）");

  // Leaving the module forgets the keyword; the category stays.
  v.click(v.$(".memo-cat[data-cat='c_today']"));
  assert.equal(v.$(".memo-empty .empty-title").textContent, "「今天要做的事」里还没有笔记");
  v.w.QM_SHELL.go("todo");
  v.w.QM_SHELL.go("memo");
  assert.equal(v.$(".memo-cat-row.on .memo-cat").dataset.cat, "c_today");
  v.click(v.$(".memo-cat[data-cat='all']"));
  assert.deepEqual(v.cards(), ["周报", "购物", "Weekly"]);
  v.page.close();
});

test("list rules: category × keyword × sort, pinned first", async () => {
  const page = createPage({ scripts: [...BASE_SCRIPTS, "modules/memo/rules.js"] });
  const R = page.window.QM_MEMO_RULES;
  const list = [
    { id: "1", title: "北京", body: "", created: 3, updated: 30 },
    { id: "2", title: "阿里", body: "工作", created: 2, updated: 50 },
    { id: "3", title: "成都", body: "工作 旅行", created: 5, pinned: true },
    { id: "4", title: "", body: "", created: 4 },
  ];
  const cats = { 1: "c1", 2: "c1", 3: "c2" };
  const ids = (o) => R.visible(list, { catOf: (id) => cats[id] || "", ...o }).map((n) => n.id).join("");
  const cases = [
    [{}, "3214"],
    [{ sort: "created" }, "3412"],
    [{ sort: "title" }, "3421"], // Chinese collation: 阿 (a) before 北 (b); an empty title first
    [{ cat: "c1" }, "21"],
    [{ cat: "c2", keyword: " 工作 " }, "3"],
    [{ keyword: "工作" }, "32"],
    [{ cat: "c3" }, ""],
  ];
  for (const [o, want] of cases) assert.equal(ids(o), want, JSON.stringify(o));
  page.close();
});

test("card time line and details times", () => {
  const page = createPage({ now: NOW, scripts: [...BASE_SCRIPTS, "modules/memo/rules.js"] });
  const R = page.window.QM_MEMO_RULES;
  const at = (...a) => new Date(...a).getTime();
  const cases = [
    [at(2026, 2, 4, 0, 5), "今天 00:05"],
    [at(2026, 2, 3, 23, 59), "昨天 23:59"],
    [at(2026, 2, 2, 9, 0), "3月2日 09:00"],
    [at(2026, 0, 1, 7, 30), "1月1日 07:30"],
    [at(2025, 11, 31, 18, 0), "2025-12-31 18:00"],
    [0, ""],
  ];
  for (const [ts, want] of cases) assert.equal(R.cardTime(ts, NOW), want, want);
  assert.equal(R.fullTime(at(2026, 2, 4, 9, 5)), "2026年03月04日 09:05");
  assert.equal(R.fullTime(undefined), "—");
  assert.equal(R.fullTime(-5), "—");
  page.close();
});

test("tools: unavailable ones give their reason, a refused command says so, and the text keeps the focus", async () => {
  const v = await open({ memos: [M("a", "甲", "x")] });
  const tool = (key) => v.$(`.memo-tool[data-tool='${key}']`);
  assert.equal(v.$$(".memo-tool").length, 27);
  assert.equal(tool("tasks").getAttribute("title"), "任务列表（正文要同步给手机端（纯文本），带勾选框的结构会显示成乱码）");
  for (const [key, reason] of [
    ["tasks", "正文要同步给手机端（纯文本），带勾选框的结构会显示成乱码"],
    ["crop", "正文里的图片才谈得上裁切，而桌面端笔记不做插图"],
    ["image", "桌面端笔记没有配图床，插图先不做"],
  ]) {
    v.click(tool(key));
    assert.equal(v.toast(), reason, key);
    assert.equal(tool(key).getAttribute("aria-disabled"), "true");
  }
  assert.equal(v.commits(), 0);
  // jsdom has no editing commands: the tool reports it (Chromium's test runs them for real).
  v.click(tool("bold"));
  assert.equal(v.toast(), "这个格式当前不可用");
  const down = new v.w.MouseEvent("mousedown", { bubbles: true, cancelable: true });
  tool("italic").dispatchEvent(down);
  assert.equal(down.defaultPrevented, true, "pressing a tool does not move the focus");
  // The toolbar is one tab stop; arrows walk it.
  assert.deepEqual(v.$$(".memo-tool").filter((b) => b.tabIndex === 0).map((b) => b.dataset.tool), ["undo"]);
  tool("undo").focus();
  v.key(tool("undo"), "ArrowLeft");
  assert.equal(v.doc.activeElement, tool("justify"));
  v.key(tool("justify"), "Home");
  assert.equal(v.doc.activeElement, tool("undo"));
  v.page.close();
});

test("paste arrives as plain text; lists are lifted out of paragraphs", async () => {
  const v = await open({ memos: [M("a", "甲", "原文")] });
  const body = v.body();
  body.focus();
  const sel = v.w.getSelection();
  sel.selectAllChildren(body.firstChild);
  sel.collapseToEnd();
  const paste = new v.w.Event("paste", { bubbles: true, cancelable: true });
  paste.clipboardData = {
    getData: (type) => (type === "text/html" ? "<img src=x onerror=alert(1)><b>粗</b>" : type === "text/plain" ? "<b>粗</b>\n第二行" : ""),
  };
  body.dispatchEvent(paste);
  assert.equal(paste.defaultPrevented, true);
  assert.equal(body.querySelectorAll("img, b").length, 0);
  assert.equal(v.w.QM_MEMO_TEXT.project(body), "原文<b>粗</b>\n第二行");
  v.tick(700);
  assert.equal(v.memo("a").body, "原文<b>粗</b>\n第二行");

  // Built by hand: the parser never nests a list in a paragraph, the editing engine does.
  const root = v.doc.createElement("div");
  const para = (text, list) => {
    const p = v.doc.createElement("p");
    if (text) p.append(text);
    const l = v.doc.createElement(list);
    l.innerHTML = "<li>项</li>";
    p.append(l);
    root.append(p);
  };
  para("", "ul");
  para("前文", "ol");
  v.w.QM_MEMO_EDITOR.liftLists(root);
  assert.equal(root.innerHTML, "<ul><li>项</li></ul><ol><li>项</li></ol><p>前文</p>");
  v.page.close();
});

test("link dialog: an empty address stays, only web and mail addresses are taken", async () => {
  const v = await open({ memos: [M("a", "甲", "x")] });
  v.click(v.$(".memo-tool[data-tool='link']"));
  assert.equal(v.$(".modal-title").textContent, "插入链接");
  assert.equal(v.$(".modal").style.maxWidth, "420px");
  assert.equal(v.$(".modal [data-act='ok']").textContent, "插入");
  assert.equal(v.$(".memo-link-input").placeholder, "https://");
  const input = v.$(".memo-link-input");
  assert.equal(v.doc.activeElement, input);
  v.key(input, "Enter");
  assert.equal(v.toast(), "先填个地址");
  input.value = "javascript:alert(1)";
  v.key(input, "Enter");
  assert.equal(v.toast(), "链接只能是 http、https 或 mailto 地址");
  assert.ok(v.$(".modal"), "the dialog stays open");
  v.key(input, "Escape");
  assert.equal(v.$(".modal"), null);
  // Opening the dialog counts as a change: the note is saved once the timer runs.
  v.tick(700);
  assert.equal(typeof v.memo("a").updated, "number");
  v.page.close();
});

test("categories: select, add, add a child, edit; the menu and the dialog", async () => {
  const v = await open({
    memos: [M("a", "甲", "x"), M("b", "乙", "y", { created: NOW - 20 * HOUR })],
    storage: { [KEYS.meta]: JSON.stringify({ b: { cat: "c_today" } }) },
  });
  // Selecting a category whose list lacks the open note opens its first note.
  assert.equal(v.openCard(), "a");
  v.click(v.$(".memo-cat[data-cat='c_today']"));
  assert.deepEqual(v.cards(), ["乙"]);
  assert.equal(v.title().value, "乙");
  v.click(v.$(".memo-cat[data-cat='c_my']"));
  assert.equal(v.$(".memo-body"), null, "an empty category opens nothing");

  v.click(v.$(".memo-cat-more[data-cat='c_today']"));
  assert.deepEqual(v.menu(), ["添加子目录", "编辑", "共享"]);
  assert.equal(v.$$(".dropdown-menu .dd-item")[2].getAttribute("title"), "笔记协作还没有服务端接口，暂时只在本机记录成员");
  v.pick("添加子目录");
  assert.equal(v.$(".modal-title").textContent, "添加目录");
  assert.equal(v.$(".memo-dlg-parent").value, "c_today");
  const name = v.$(".memo-dlg-name");
  assert.equal(v.doc.activeElement, name);
  v.key(name, "Enter");
  assert.equal(v.toast(), "先给目录起个名字");
  name.value = "  <b>子目录</b> ";
  v.key(name, "Enter");
  assert.equal(v.toast(), "已添加目录");
  assert.equal(v.$(".modal"), null);
  const made = v.local("cats")[2];
  assert.match(made.id, /^c[0-9a-z]{12,}$/);
  assert.deepEqual([made.name, made.parent], ["<b>子目录</b>", "c_today"]);
  assert.equal(v.$$(".memo-cat span")[3].textContent, "<b>子目录</b>", "listed flat, as text");

  v.click(v.$(`.memo-cat-more[data-cat='${made.id}']`));
  v.pick("编辑");
  assert.equal(v.$(".modal-title").textContent, "编辑目录");
  assert.deepEqual([...v.$(".memo-dlg-parent").options].map((o) => o.value), ["", "c_my", "c_today"], "not itself");
  v.$(".memo-dlg-name").value = "周记";
  v.$(".memo-dlg-parent").value = "";
  v.click(v.$(".modal [data-act='ok']"));
  assert.equal(v.toast(), "已保存");
  assert.deepEqual(v.local("cats")[2], { id: made.id, name: "周记", parent: "" });

  v.click(v.$("[data-act='add-cat']"));
  v.key(v.$(".modal"), "Escape");
  assert.equal(v.local("cats").length, 3, "a cancelled dialog adds nothing");
  v.page.close();
});

test("details panel: category, times and the Markdown export", async () => {
  const saved = [];
  const v = await open({
    memos: [M("a", "周报/三月:第1周", "第一行\n第二行", { created: new Date(2026, 2, 1, 8, 5).getTime() })],
    setup(w) {
      w.QM_HOST = {
        // The store's host copy (mirror_*) travels the same bridge; only the export is of interest.
        invoke: async (cmd, args) => { if (!cmd.startsWith("mirror_")) saved.push([cmd, args]); return null; },
        dialog: { save: async (o) => { saved.push(["dialog", o]); return "/tmp/" + o.defaultPath; } },
      };
    },
  });
  v.click(v.$("[data-act='details']"));
  const rows = v.$$(".memo-details-row").map((r) => r.firstElementChild.textContent);
  assert.deepEqual(rows, ["所属目录", "创建于", "最后修改", "导出数据"]);
  assert.equal(v.$$(".memo-details-row")[1].lastElementChild.textContent, "2026年03月01日 08:05");
  assert.equal(v.$$(".memo-details-row")[2].lastElementChild.textContent, "—");
  const select = v.$(".memo-details-cat");
  assert.deepEqual([...select.options].map((o) => o.textContent), ["不选择", "我的笔记", "今天要做的事"]);
  select.value = "c_today";
  select.dispatchEvent(new v.w.Event("change", { bubbles: true }));
  assert.equal(v.toast(), "已归到「今天要做的事」");
  assert.equal(v.$(".memo-details"), null, "the panel closed");
  assert.equal(v.local("meta").a.cat, "c_today");
  assert.equal(v.commits(), 0, "a category is local");

  v.typeBody("<p>第一行</p><p>改过的第二行</p>");
  v.tick(100);
  v.click(v.$("[data-act='details']"));
  v.click(v.$(".memo-details [data-act='export']"));
  await v.settle();
  await v.settle();
  assert.equal(v.toast(), "已导出");
  const [dialog, write] = saved;
  assert.equal(dialog[1].defaultPath, "qimu-note-周报_三月_第1周.md");
  assert.deepEqual(dialog[1].filters, [{ name: "Markdown", extensions: ["md"] }]);
  assert.equal(write[0], "write_export_file");
  assert.equal(write[1].contents, [
    "# 周报/三月:第1周", "", "- 创建：2026年03月01日 08:05", "- 修改：2026年03月04日 10:00", "- 目录：今天要做的事", "",
    "第一行\n改过的第二行",
  ].join("\n"), "pending typing is saved first");

  v.click(v.$("[data-act='details']"));
  const select2 = v.$(".memo-details-cat");
  select2.value = "";
  select2.dispatchEvent(new v.w.Event("change", { bubbles: true }));
  assert.equal(v.toast(), "已移出所有目录");
  v.page.close();
});

test("sharing dialog: members from the friend list, kept on this device for the category", async () => {
  const friendsAnswer = {
    ok: true,
    friends: [
      { uid: "u1", name: "Alice Wang", avatar: "/uploads/a.png" },
      { uid: "u2", name: "小明", avatar: "" },
      { uid: "u3", remark: "只有备注" },
    ],
  };
  const calls = [];
  const v = await open({ memos: [M("a", "甲", "x")] });
  const cloud = v.w.QM_CLOUD;
  cloud.isConfigured = () => true;
  let account = false;
  cloud.isAccount = () => account;
  cloud.api = async (method, path) => {
    calls.push(method + " " + path);
    return friendsAnswer;
  };

  v.click(v.$(".memo-cat-more[data-cat='c_my']"));
  v.pick("编辑");
  assert.equal(v.$(".memo-avatars").textContent.trim(), "尚未添加");
  v.click(v.$(".modal [data-act='share']"));
  assert.equal(v.$$(".modal-title")[1].textContent, "添加共享人");
  const input = v.$(".memo-share-input");
  assert.equal(v.doc.activeElement, input);
  assert.deepEqual(v.$$(".memo-share-sec h4").map((h) => h.textContent), ["已加入协作", "已加入协作"]);
  assert.deepEqual(v.$$(".memo-share-none").map((p) => p.textContent), ["暂无协作，现在添加", "暂无协作，现在添加"]);
  const find = async (text) => {
    input.value = text;
    v.key(input, "Enter");
    await v.settle();
    return v.toast();
  };
  assert.equal(await find("  "), "先填邮箱或昵称");
  assert.equal(await find("alice"), "查不到用户：需要登录后才好按昵称检索", "not signed in: no request");
  assert.deepEqual(calls, []);

  // Signed in to an account on the next visit.
  v.key(v.doc.activeElement, "Escape");
  v.key(v.doc.activeElement, "Escape");
  v.w.QM_SHELL.go("todo");
  v.w.QM_SHELL.go("memo");
  account = true;
  v.click(v.$(".memo-cat-more[data-cat='c_my']"));
  v.pick("编辑");
  v.click(v.$(".modal [data-act='share']"));
  const again = v.$(".memo-share-input");
  const find2 = async (text) => {
    again.value = text;
    v.key(again, "Enter");
    await v.settle();
    return v.toast();
  };
  assert.equal(await find2("ALICE"), "已加入本机协作列表");
  assert.equal(again.value, "");
  // The permission popover, then a read-only member.
  v.click(v.$(".memo-perm"));
  assert.deepEqual(v.$$(".dropdown-menu .dd-item").map((r) => [r.querySelector(".dd-label").textContent, r.querySelector(".dd-note").textContent]),
    [["成员", "可创建编辑数据"], ["只读", "不能编辑数据"]]);
  v.pick("只读");
  assert.equal(v.$(".memo-perm").textContent.trim(), "只读");
  assert.equal(await find2("小"), "已加入本机协作列表");
  assert.equal(await find2("alice wang"), "这个人已经在列表里了");
  assert.equal(await find2("wang"), "这个人已经在列表里了", "the same friend found by another part of the name");
  assert.equal(await find2("bob"), "没有找到匹配的用户（只找得到你邀请过的好友）");
  assert.deepEqual(calls, ["GET /invite/friends"], "fetched once per visit");

  const rows = v.$$(".memo-share-sec").map((s) => [...s.querySelectorAll(".memo-share-row")]
    .map((r) => [".memo-avatar", ".memo-share-name", ".memo-share-perm"].map((c) => r.querySelector(c).textContent).join("|")));
  assert.deepEqual(rows, [["|Alice Wang|成员"], ["小|小明|只读"]], "a picture, else the first character");
  const img = v.$(".memo-share-row img");
  assert.equal(img.getAttribute("src"), "http://127.0.0.1:3000/uploads/a.png");
  img.dispatchEvent(new v.w.Event("error"));
  assert.equal(v.$(".memo-share-row img"), null);
  assert.equal(v.$(".memo-share-row .memo-avatar").textContent, "A", "a picture that fails to load gives way to the letter");
  assert.equal(v.local("meta")["cat:c_my"].members.length, 2);

  // Back in the category dialog, the members row shows them.
  v.key(again, "Escape");
  assert.equal(v.$$(".memo-avatars .memo-avatar").length, 2);
  v.page.close();
});

test("the friend lookup never raises: failures read as an empty list", async () => {
  for (const answer of [() => { throw new Error("无法连接服务端"); }, () => ({ ok: false, message: "x" }), () => ({ ok: true, friends: "x" })]) {
    const v = await open({ memos: [] });
    Object.assign(v.w.QM_CLOUD, { isConfigured: () => true, isAccount: () => true, api: async () => answer() });
    v.w.console.warn = () => {};
    v.click(v.$("[data-act='add-cat']"));
    v.click(v.$(".modal [data-act='share']"));
    v.$(".memo-share-input").value = "alice";
    v.key(v.$(".memo-share-input"), "Enter");
    await v.settle();
    assert.equal(v.toast(), "查不到用户：需要登录后才好按昵称检索");
    v.page.close();
  }
});

test("a long list comes a page at a time", async () => {
  const memos = Array.from({ length: 45 }, (_, i) => M("n" + i, "笔记 " + i, "", { created: NOW - i * HOUR }));
  const v = await open({ memos });
  assert.equal(v.cards().length, 40);
  assert.equal(v.$(".memo-more-btn").textContent, "显示更多（还有 5 条）");
  v.click(v.$(".memo-more-btn"));
  assert.equal(v.cards().length, 45);
  assert.equal(v.$(".memo-more-btn"), null);
  v.page.close();
});

test("when storage is full, local data stays in memory for the rest of the run", async () => {
  const v = await open({ memos: [M("a", "甲", "x")], quota: 40000, setup: (w) => { w.console.warn = () => {}; w.console.error = () => {}; } });
  v.typeBody(`<p><b>粗</b>${"长".repeat(50000)}</p>`);
  v.tick(700);
  assert.equal(v.w.localStorage.getItem(KEYS.html) === null, true, "the write failed");
  v.w.QM_SHELL.go("todo");
  v.w.QM_SHELL.go("memo");
  assert.equal(v.body().querySelector("b").textContent, "粗", "the markup is still known");
  assert.deepEqual(v.page.errors, []);
  v.page.close();
});

test("the word count follows every change, a moment later in a very long note", async () => {
  const v = await open({ memos: [M("a", "甲", "x")] });
  v.typeBody("<p>你好 world</p>");
  assert.equal(v.$(".memo-count").textContent, "字数：7");
  v.typeBody(`<p>${"长".repeat(250000)}</p>`);
  assert.equal(v.$(".memo-count").textContent, "字数：250000", "the first long count is at once");
  v.typeBody(`<p>${"长".repeat(250001)}</p>`);
  assert.equal(v.$(".memo-count").textContent, "字数：250000");
  v.tick(250);
  assert.equal(v.$(".memo-count").textContent, "字数：250001");
  v.page.close();
});
