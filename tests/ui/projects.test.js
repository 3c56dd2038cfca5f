"use strict";
// Project management from the task list's sidebar: menus, the project dialog, rename and delete
// migrations, in the real page in jsdom.
const test = require("node:test");
const assert = require("node:assert");
const { createAppPage } = require("./harness");

async function open(todos, mine) {
  const page = await createAppPage({
    now: new Date(2026, 2, 4, 10, 0).getTime(),
    storage: { qimu_payload_v1: JSON.stringify({ todos, mine }) },
  });
  const w = page.window;
  const mod = w.QM_MODULES.todo;
  const $ = (sel) => w.document.querySelector(sel);
  const $$ = (sel) => [...w.document.querySelectorAll(sel)];
  const click = (node) => node.dispatchEvent(new w.MouseEvent("click", { bubbles: true, cancelable: true }));
  const row = (name) => $$(".todo-side-row").find((r) => r.dataset.scope === "tag:" + name);
  return {
    page, w, mod, $, $$, click, row,
    mine: () => w.QM_STORE.field("mine"),
    todos: () => w.QM_STORE.field("todos"),
    toast: () => $("#toast").textContent,
    sideRows: () => $$(".todo-side-row.pj").map((r) => (r.classList.contains("sub") ? "  " : "") + r.dataset.scope.slice(4)),
    menu(name) {
      click((name ? row(name) : $(".todo-side-row")).querySelector(".todo-side-more"));
      return $$(".dropdown-menu .dd-item");
    },
    pick(name, label) {
      const item = this.menu(name).find((i) => i.textContent.trim() === label);
      click(item);
    },
    dialog: () => $(".modal.pj-dialog"),
    ok: () => click($(".modal [data-act='ok']")),
    settle: () => new Promise((r) => setImmediate(r)),
  };
}

const T = (id, title, tag, extra = {}) => ({ id, title, tag, done: false, date: "", time: "", note: "", created: 1, ...extra });

test("built-in lists offer a menu with nothing to pick", async () => {
  const v = await open([], {});
  const items = v.menu(null);
  assert.deepEqual(items.map((i) => [i.textContent.trim(), i.classList.contains("disabled"), i.getAttribute("title")]), [
    ["添加子清单", true, "「智能清单」是系统按规则算出来的，不能挂子清单"],
    ["编辑", true, "「智能清单」是系统清单，不能改名或删除"],
    ["共享", true, "系统清单不支持协同共享"],
  ]);
  v.click(items[1]);
  assert.equal(v.dialog(), null);
  assert.equal(v.mod.state.scope, "all", "the menu button does not change the scope");
  v.page.close();
});

test("new project, sub-project drawn under its parent, validation keeps the dialog", async () => {
  const v = await open([], { todoTags: ["工作"], projectStyles: {}, nickname: "我自己" });
  v.click(v.$(".todo-side-new"));
  assert.equal(v.$(".modal-title").textContent, "新建项目");
  assert.equal(v.$(".modal [data-act='ok']").textContent, "创建");
  assert.deepEqual(v.$$(".pj-icon").map((b) => b.getAttribute("title")), ["图标 1", "图标 2", "图标 3", "图标 4", "图标 5", "图标 6", "图标 7", "图标 8"]);
  const swatches = v.$$(".pj-swatch");
  assert.equal(swatches.length, 11);
  assert.equal(swatches[10].getAttribute("title"), "跟随主题");
  assert.ok(swatches[10].classList.contains("on"));
  v.ok();
  assert.equal(v.toast(), "先写个项目名");
  assert.equal(v.$(".pj-dialog .field-error").textContent, "先写个项目名");
  v.$(".pj-name").value = " 工作 ";
  v.ok();
  assert.equal(v.toast(), "这个项目已经有了");
  assert.ok(v.dialog(), "the dialog stays open with its input");
  assert.equal(v.$(".pj-name").value, " 工作 ");
  v.$(".pj-name").value = "生活";
  v.click(v.$$(".pj-icon")[5]);
  v.click(swatches[1]);
  v.ok();
  assert.equal(v.dialog(), null);
  assert.equal(v.toast(), "已创建");
  assert.deepEqual(v.mine().todoTags, ["工作", "生活"]);
  assert.deepEqual(v.mine().projectStyles["生活"], { icon: 5, color: "#FF6464", parent: "", members: [] });
  assert.equal(v.mine().nickname, "我自己", "other keys of mine survive");
  assert.equal(v.mod.state.scope, "tag:生活", "a new project becomes the scope");

  v.pick("工作", "添加子清单");
  assert.equal(v.$(".modal-title").textContent, "添加子清单");
  assert.equal(v.$(".pj-parent").value, "工作");
  v.$(".pj-name").value = "周报";
  v.ok();
  assert.deepEqual(v.sideRows(), ["工作", "  周报", "生活"]);

  // on a sub-project the preselected parent is not top level: the choice starts at none
  v.pick("周报", "添加子清单");
  assert.equal(v.$(".pj-parent").value, "");
  assert.deepEqual(v.$$(".pj-parent option").map((o) => o.textContent), ["无（顶级项目）", "工作", "生活"]);
  v.click(v.$(".modal [data-act='cancel']"));
  v.page.close();
});

test("rename migrates tasks, the style, sub-projects, the scope and the tag filter", async () => {
  const todos = [
    T("a", "甲", " 工作 ", { repeat: { unit: "day" }, subtasks: [1], q: 1 }),
    T("b", "乙", "工作", { done: true, doneAt: 9 }),
    T("c", "丙", "生活"),
    T("d", "丁", "工作伙伴"),
  ];
  const mine = {
    todoTags: ["生活", "工作", "周报"],
    projectStyles: { 工作: { icon: 3, color: "#41CCAE", members: [{ uid: "u1", name: "友" }], extra: "keep" }, 周报: { parent: "工作", icon: 2 } },
  };
  const v = await open(todos, mine);
  v.mod.state.scope = "tag:工作";
  v.mod.state.tagFilter = "工作";
  v.pick("工作", "编辑");
  assert.equal(v.$(".modal-title").textContent, "编辑项目");
  assert.equal(v.$(".modal [data-act='ok']").textContent, "保存");
  assert.equal(v.$(".pj-name").value, "工作");
  assert.ok(v.$$(".pj-icon")[3].classList.contains("on"));
  assert.ok(v.$$(".pj-swatch").find((s) => s.dataset.color === "#41CCAE").classList.contains("on"));
  // it has a sub-project: the parent choice is locked
  assert.ok(v.$(".pj-parent").disabled);
  assert.match(v.$(".pj-dialog").textContent, /父级清单（它下面有子清单，不能再挂到别的项目下）/);
  v.$(".pj-name").value = "生活";
  v.ok();
  assert.equal(v.toast(), "这个项目已经有了");
  assert.deepEqual(v.mine(), mine, "a refused rename changes nothing");
  v.$(".pj-name").value = "事业";
  v.ok();
  assert.equal(v.toast(), "已保存");
  assert.deepEqual(v.mine().todoTags, ["生活", "事业", "周报"]);
  assert.deepEqual(v.mine().projectStyles, {
    事业: { icon: 3, color: "#41CCAE", parent: "", members: [{ uid: "u1", name: "友" }], extra: "keep" },
    周报: { parent: "事业", icon: 2 },
  });
  const after = Object.fromEntries(v.todos().map((t) => [t.id, t]));
  assert.deepEqual(after.a, { ...todos[0], tag: "事业" });
  assert.deepEqual(after.b, { ...todos[1], tag: "事业" });
  assert.deepEqual([after.c.tag, after.d.tag], ["生活", "工作伙伴"]);
  assert.equal(v.mod.state.scope, "tag:事业");
  assert.equal(v.mod.state.tagFilter, "事业");
  assert.deepEqual(v.sideRows(), ["生活", "事业", "  周报"]);
  v.page.close();
});

test("delete: confirmation lines, tasks to the inbox keeping their keys, sub-projects promoted", async () => {
  const todos = [
    T("a", "甲", "工作", { remindBefore: 5, members: [{ uid: "x" }] }),
    T("b", "乙", "工作", { done: true, doneAt: 3 }),
    T("c", "丙", " 工作"),
    T("d", "丁", "生活"),
  ];
  const mine = { todoTags: ["工作", "周报", "月报", "生活"], projectStyles: { 工作: { icon: 1 }, 周报: { parent: "工作" }, 月报: { parent: "工作", color: "#FF6464" } } };
  const v = await open(todos, mine);
  v.mod.state.scope = "tag:工作";
  v.pick("工作", "删除项目");
  assert.equal(v.$(".modal-title").textContent, "删除项目");
  assert.equal(v.$(".confirm-text").innerHTML,
    "有 3 条任务挂在这个项目上，删除后它们会变成「默认」。<br>它下面还有 2 个子清单，删除后会一并升为顶级项目。");
  v.ok();
  await v.settle();
  assert.equal(v.toast(), "已删除");
  assert.deepEqual(v.mine().todoTags, ["周报", "月报", "生活"]);
  assert.deepEqual(v.mine().projectStyles, { 周报: { parent: "" }, 月报: { parent: "", color: "#FF6464" } });
  const after = Object.fromEntries(v.todos().map((t) => [t.id, t]));
  for (const i of [0, 1, 2]) assert.deepEqual(after[todos[i].id], { ...todos[i], tag: "" });
  assert.equal(after.d.tag, "生活");
  assert.equal(v.mod.state.scope, "all");
  assert.deepEqual(v.sideRows(), ["周报", "月报", "生活"]);

  // an empty project
  v.pick("生活", "删除项目");
  assert.equal(v.$(".confirm-text").textContent, "有 1 条任务挂在这个项目上，删除后它们会变成「默认」。");
  v.click(v.$(".modal [data-act='cancel']"));
  await v.settle();
  assert.ok(v.mine().todoTags.includes("生活"), "cancel keeps the project");
  v.pick("周报", "删除项目");
  assert.equal(v.$(".confirm-text").textContent, "项目下没有任务，可以放心删。");
  v.page.close();
});

test("editing a project moves it under a parent; a stored colour outside the list is kept", async () => {
  const v = await open([], { todoTags: ["甲", "乙"], projectStyles: { 乙: { color: "#123456", icon: 42 } } });
  v.pick("乙", "编辑");
  assert.deepEqual(v.$$(".pj-parent option").map((o) => o.textContent), ["无（顶级项目）", "甲"]);
  assert.equal(v.$$(".pj-swatch.on").length, 0);
  v.$(".pj-parent").value = "甲";
  v.ok();
  assert.deepEqual(v.mine().projectStyles["乙"], { color: "#123456", icon: 42, parent: "甲" });
  assert.deepEqual(v.sideRows(), ["甲", "  乙"]);
  // an icon index outside the list shows `tag`
  assert.equal(v.w.QM_PROJECTS.iconOf({ icon: 42 }), "tag");
  assert.equal(v.w.QM_PROJECTS.iconOf({}), "list");
  v.page.close();
});

test("sharing asks for an account until the sharing dialog exists", async () => {
  const v = await open([], { todoTags: ["甲"] });
  v.pick("甲", "共享");
  assert.ok(v.w.QM_LOGIN.isOpen(), "signed out: the sign-in dialog opens");
  v.w.QM_LOGIN.close();
  delete v.w.QM_LOGIN;
  v.pick("甲", "共享");
  assert.equal(v.toast(), "共享项目需要先登录账号", "without the dialog it says what is missing");
  v.page.close();
});
