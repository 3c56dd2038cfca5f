"use strict";
// The kit's list patching: unchanged elements are kept (same node, focus stays), changed, added,
// moved and removed ones follow the new markup in order.
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

test("patch keeps unchanged elements and follows the markup's order", () => {
  const page = createPage({ scripts: ["kit/lists.js"] });
  const { document: doc, QM_LISTS } = page.window;
  const box = doc.createElement("ul");
  doc.body.appendChild(box);
  const li = (id, text = id) => `<li data-id="${id}">${text}</li>`;
  const texts = () => [...box.children].map((n) => n.textContent);

  QM_LISTS.patch(box, [li("a"), li("b"), li("c"), li("d")]);
  const [a, b, c, d] = box.children;
  b.tabIndex = 0;
  b.focus();

  const cases = [
    // [markups, texts, which old nodes must still be there]
    [[li("a"), li("b"), li("c", "c2"), li("d")], ["a", "b", "c2", "d"], [a, b, d]],
    [[li("d"), li("a"), li("b")], ["d", "a", "b"], [d, a, b]],
    [[li("x"), li("d"), li("a"), li("b"), li("x")], ["x", "d", "a", "b", "x"], [d, a, b]],
    [[], [], []],
  ];
  for (const [markups, want, kept] of cases) {
    QM_LISTS.patch(box, markups);
    assert.deepStrictEqual(texts(), want);
    for (const node of kept) assert.ok(node.parentNode === box, `${node.textContent} kept`);
    if (kept.includes(b)) assert.strictEqual(doc.activeElement, b, "the focus stays on a kept element");
  }
  assert.strictEqual(c.parentNode, null);
  page.close();
});

test("patch takes html results as their text, and showMore moves the focus to the first new row", () => {
  const page = createPage({ scripts: ["kit/ui/", "kit/lists.js"] });
  const { document: doc, QM_LISTS, QM_UI } = page.window;
  const body = doc.createElement("div");
  doc.body.appendChild(body);
  const view = { body, shown: 2 };
  const draw = () => {
    const rows = [1, 2, 3, 4, 5].slice(0, view.shown).map((n) => QM_UI.html`<p class="r"><button data-act="open">${n}</button></p>`);
    rows.push(QM_UI.html`<button data-act="more">more</button>`);
    QM_LISTS.patch(body, rows);
  };
  draw();
  const first = body.children[0];
  body.querySelector("[data-act='more']").focus();
  QM_LISTS.showMore(view, 2, ".r", draw);
  assert.strictEqual(body.children[0], first, "an unchanged html row is kept");
  assert.strictEqual(body.querySelectorAll(".r").length, 4);
  assert.strictEqual(doc.activeElement.textContent, "3");
  // Shown by scrolling (the focus elsewhere), the focus stays where it is.
  doc.activeElement.blur();
  QM_LISTS.showMore(view, 2, ".r", draw);
  assert.strictEqual(body.querySelectorAll(".r").length, 5);
  assert.strictEqual(doc.activeElement, doc.body);
  page.close();
});
