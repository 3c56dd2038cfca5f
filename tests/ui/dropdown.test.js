"use strict";
// The one anchored popover: toggling, moving between anchors, rows, outside clicks, Escape.
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

const HTML = `<!doctype html><html data-theme="light"><head></head><body>
  <div class="toolbar"><button id="sort">排序</button><button id="filter">筛选</button></div>
  <div class="dd-wrap" id="wrap"><span><button id="deep">···</button></span></div>
  <p id="outside">正文</p><input id="field">
</body></html>`;

function ddPage() {
  const page = createPage({
    html: HTML,
    now: new Date(2026, 2, 4, 10, 0).getTime(),
    scripts: ["kit/icons.js", "kit/ui/", "kit/scope.js", "kit/dropdown.js", "lib/tasks.js", "kit/pickers.js"],
  });
  const $ = (id) => page.document.getElementById(id);
  const key = (k) => {
    const e = new page.window.KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true });
    ($("field") === page.document.activeElement ? $("field") : page.document.body).dispatchEvent(e);
    return e;
  };
  return { page, DD: page.window.QM_DD, $, key, doc: page.document };
}

const ITEMS = [
  { key: "due", label: "按日期", active: true },
  { key: "prio", label: "<b>按优先级</b>", note: "P1→P4", title: "优先级高的在前" },
  { key: "locked", label: "按项目", disabled: true },
  { key: "red", label: "红色", color: "#EF4444", active: true },
  { key: "del", label: "清空", danger: true },
];

test("a second click on the same anchor closes; another anchor moves the popover", () => {
  const { page, DD, $, doc } = ddPage();
  let opens = 0;
  $("sort").addEventListener("click", () => { opens++; DD.open($("sort"), ITEMS, {}); });
  $("filter").addEventListener("click", () => DD.openPanel($("filter"), { html: "<label>只看今天</label>" }));
  $("sort").click();
  assert.ok(DD.isOpen());
  const menu = doc.querySelector(".dropdown-menu");
  assert.equal(menu.parentNode, $("sort").parentNode);
  assert.ok(menu.parentNode.classList.contains("dd-host"));
  assert.match($("sort").dataset.ddId, /^dd[0-9a-z]{5}$/);
  assert.equal(menu.dataset.ddAnchor, $("sort").dataset.ddId);
  $("sort").click();
  assert.equal(opens, 2);
  assert.ok(!DD.isOpen(), "second click toggles it closed");
  assert.equal(doc.querySelectorAll(".dropdown-menu").length, 0);
  assert.ok(!$("sort").parentNode.classList.contains("dd-host"), "the host class goes with the popover");
  $("sort").click();
  $("filter").click();
  assert.equal(doc.querySelectorAll(".dropdown-menu").length, 0);
  assert.equal(doc.querySelectorAll(".dropdown-panel").length, 1, "one popover in the whole page");
  assert.ok($("filter").parentNode.classList.contains("dd-host"), "shared host keeps its class while in use");
  DD.closeAll();
  assert.ok(!$("filter").parentNode.classList.contains("dd-host"));
  page.close();
});

test("rows: escaped labels and notes, marks, options, disabled rows do nothing", () => {
  const { page, DD, $, doc } = ddPage();
  const picks = [];
  const menu = DD.open($("deep"), ITEMS, { align: "left", width: 220, cls: "sort-menu", onPick: (k) => picks.push(k) });
  assert.equal(menu.parentNode, $("wrap"), "the nearest dd-wrap ancestor hosts it");
  assert.ok(!$("wrap").classList.contains("dd-host"));
  assert.ok(menu.classList.contains("align-left") && menu.classList.contains("sort-menu"));
  assert.equal(menu.style.width, "220px");
  const rows = [...menu.querySelectorAll(".dd-item")];
  assert.equal(rows.length, 5);
  assert.equal(rows[1].querySelector(".dd-label").textContent, "<b>按优先级</b>");
  assert.equal(rows[1].querySelector(".dd-note").textContent, "P1→P4");
  assert.equal(rows[1].title, "优先级高的在前");
  assert.ok(rows[0].classList.contains("active"));
  assert.equal(rows[0].querySelector(".dd-mark"), null, "only coloured active rows show the dot");
  assert.equal(rows[3].querySelector(".dd-mark").textContent, "●");
  assert.equal(rows[3].style.color, "rgb(239, 68, 68)");
  assert.ok(rows[4].classList.contains("danger"));
  assert.ok(menu.querySelector(".dd-arrow"));
  rows[2].click();
  assert.deepEqual(picks, []);
  assert.ok(DD.isOpen(), "a disabled row keeps the popover open");
  rows[1].querySelector(".dd-note").click();
  assert.deepEqual(picks, ["prio"]);
  assert.ok(!DD.isOpen());
  assert.equal(DD.open(null, ITEMS), undefined);
  const loose = doc.createElement("button");
  assert.equal(DD.open(loose, ITEMS), undefined, "an anchor without a parent opens nothing");
  assert.equal(DD.openPanel(loose, {}), null);
  const m2 = DD.open($("sort"), [{ key: 1, label: "一" }], { align: "anchor" });
  assert.ok(m2.classList.contains("align-anchor"));
  m2.querySelector(".dd-item").click(); // no onPick given: closing is enough
  assert.ok(!DD.isOpen());
  page.close();
});

test("an outside click closes the popover and still reaches its target", () => {
  const { page, DD, $ } = ddPage();
  let reached = 0;
  $("outside").addEventListener("click", () => reached++);
  DD.open($("sort"), ITEMS, {});
  $("outside").click();
  assert.ok(!DD.isOpen());
  assert.equal(reached, 1);
  let ready = null;
  const panel = DD.openPanel($("filter"), { html: '<input class="q"><button class="go">确定</button>', onReady: (el) => { ready = el; } });
  assert.equal(ready, panel);
  panel.querySelector(".go").click();
  assert.ok(DD.isOpen(), "clicks inside a panel leave it open");
  page.close();
});

test("Escape closes the popover and stops there; without a popover it passes", () => {
  const { page, DD, $, doc, key } = ddPage();
  const heard = [];
  doc.addEventListener("keydown", (e) => heard.push(e.key));
  DD.open($("sort"), ITEMS, {});
  key("Escape");
  assert.ok(!DD.isOpen());
  assert.deepEqual(heard, [], "the page's own key handlers never see it");
  key("Escape");
  assert.deepEqual(heard, ["Escape"]);
  page.close();
});

test("arrow keys and Enter pick a row from the keyboard", () => {
  const { page, DD, $, key } = ddPage();
  const picks = [];
  DD.open($("sort"), ITEMS, { onPick: (k) => picks.push(k) });
  key("ArrowDown");
  key("ArrowDown");
  key("ArrowDown"); // skips the disabled row
  key("Enter");
  assert.deepEqual(picks, ["red"]);
  page.close();
});

test("a panel that redraws itself on a click stays open (looked up afresh)", () => {
  // A panel whose own button replaces the panel's content, as month grids and steppers do.
  const redrawing = (DD, anchor) => DD.openPanel(anchor, {
    html: '<div class="body"><button class="step">下一页</button></div>',
    onReady(el) {
      el.addEventListener("click", (e) => {
        if (e.target.closest(".step")) el.querySelector(".body").innerHTML = '<button class="step">下一页</button>';
      });
    },
  });
  const cases = [
    ["date picker", (w, a) => w.QM_PICKERS.date(a, { value: "2026-03-04" }), '[data-month="-1"]'],
    ["date picker", (w, a) => w.QM_PICKERS.date(a, {}), '[data-month="1"]'],
    ["caller's panel", (w, a) => redrawing(w.QM_DD, a), ".step"],
  ];
  for (const [panel, openIt, control] of cases) {
    const { page, DD, $, doc } = ddPage();
    openIt(page.window, $("filter"));
    doc.querySelector(`.dropdown-panel ${control}`).click();
    doc.querySelector(`.dropdown-panel ${control}`).click();
    assert.ok(doc.querySelector(".dropdown-panel"), `${panel} / ${control}: still in the page`);
    assert.ok(DD.isOpen(), `${panel} / ${control}: still open`);
    page.close();
  }
});

test("a popover whose host was redrawn is no longer open and lets Escape pass", () => {
  const { page, DD, $, doc, key } = ddPage();
  const heard = [];
  doc.addEventListener("keydown", (e) => heard.push(e.key));
  DD.open($("deep"), ITEMS, {});
  $("wrap").innerHTML = '<span><button id="deep">···</button></span>'; // the host's owner redraws it
  assert.equal(DD.isOpen(), !!doc.querySelector(".dropdown-menu"));
  assert.equal(DD.isOpen(), false);
  key("Escape");
  assert.deepEqual(heard, ["Escape"], "the next Escape reaches the page");
  DD.open($("deep"), ITEMS, {});
  assert.ok(DD.isOpen(), "the redrawn anchor opens a new popover on the first click");
  page.close();
});

test("a popover opened while a scope is active closes with that scope, not with another", () => {
  const { page, DD, $ } = ddPage();
  const { QM_SCOPE } = page.window;
  const [first, other, second] = ["first", "other", "second"].map((n) => QM_SCOPE.create(n));
  QM_SCOPE.activate(first);
  DD.open($("sort"), ITEMS, {});
  other.dispose();
  assert.equal(DD.isOpen(), true, "another scope's end leaves it open");
  first.dispose();
  assert.equal(DD.isOpen(), false, "its own scope's end closes it");
  assert.equal(QM_SCOPE.active(), null, "a disposed scope is no longer active");
  QM_SCOPE.activate(second);
  DD.open($("filter"), ITEMS, {});
  first.dispose();
  assert.equal(DD.isOpen(), true);
  second.dispose();
  assert.equal(DD.isOpen(), false);
  page.close();
});

test("keyboard and assistive technology: a list opened by a key takes the focus, Tab leaves it, the anchor tells its state", () => {
  const { page, DD, $, doc } = ddPage();
  const w = page.window;
  const press = (k, shiftKey = false) => {
    const e = new w.KeyboardEvent("keydown", { key: k, shiftKey, bubbles: true, cancelable: true });
    doc.activeElement.dispatchEvent(e);
    return e.defaultPrevented;
  };
  const sort = $("sort");
  sort.focus();
  press("Shift"); // the last input was a key
  const menu = DD.open(sort, ITEMS, {});
  assert.equal(doc.activeElement, menu.querySelector(".dd-item.active"), "the chosen row takes the focus");
  assert.deepEqual([sort.getAttribute("aria-haspopup"), sort.getAttribute("aria-expanded"), sort.getAttribute("aria-controls")], ["menu", "true", menu.id]);
  assert.deepEqual([...menu.querySelectorAll(".dd-item")].map((r) => [r.getAttribute("role"), r.getAttribute("aria-checked")]), [
    ["menuitemradio", "true"], ["menuitem", null], ["menuitem", null], ["menuitemradio", "true"], ["menuitem", null],
  ]);
  press("End");
  assert.equal(doc.activeElement.textContent, "清空");
  assert.equal(press("Tab"), false, "Tab goes on from the anchor");
  assert.equal(DD.isOpen(), false);
  assert.equal(doc.activeElement, sort);
  assert.equal(sort.getAttribute("aria-expanded"), "false");
  DD.open(sort, ITEMS, {});
  assert.equal(press("Tab", true), true, "Shift+Tab stops on the anchor itself");
  assert.equal(doc.activeElement, sort);

  // A mouse press opens it without moving the focus.
  doc.body.dispatchEvent(new w.MouseEvent("mousedown", { bubbles: true }));
  DD.open(sort, ITEMS, {});
  assert.equal(doc.activeElement, sort);
  DD.closeAll();
  page.close();
});

test("a pick that redraws the anchor gives the focus to the button drawn in its place", () => {
  const { page, DD, doc } = ddPage();
  const bar = doc.createElement("div");
  const draw = (label) => { bar.innerHTML = `<div class="dd-wrap"><button data-act="sort">${label}</button></div>`; };
  doc.body.appendChild(bar);
  draw("手动排序");
  const first = bar.querySelector("button");
  first.focus();
  DD.open(first, ITEMS, { onPick: (k) => draw(k) });
  doc.querySelector('[data-dd-index="1"]').click();
  const now = bar.querySelector("button");
  assert.notEqual(now, first);
  assert.equal(now.textContent, "prio");
  assert.equal(doc.activeElement, now);
  page.close();
});
