"use strict";
// This device's local storage as every script reads and writes it: damaged text reads as nothing,
// a storage that refuses (full, blocked) never throws into the caller and says so.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage } = require("./harness");

test("local storage: JSON round trip; damaged text, a full and a blocked storage never throw", () => {
  const page = createPage({ quota: 64 });
  const { QM_LOCAL: L, localStorage } = page.window;
  const warn = console.warn;
  console.warn = () => {};
  try {
    assert.equal(L.setJson("qimu_a", { n: 1 }), true);
    assert.deepEqual(JSON.parse(JSON.stringify(L.json("qimu_a"))), { n: 1 });
    assert.equal(L.json("qimu_missing"), undefined);
    localStorage.setItem("qimu_a", "{damaged");
    assert.equal(L.json("qimu_a"), undefined);
    assert.equal(L.setJson("qimu_a", "x".repeat(100)), false, "over the quota");
    assert.equal(localStorage.getItem("qimu_a"), "{damaged", "a refused write leaves the old value");

    const refuse = () => { throw new Error("blocked"); };
    Object.defineProperty(page.window, "localStorage", { value: { getItem: refuse, setItem: refuse, removeItem: refuse } });
    assert.equal(L.text("qimu_a"), null);
    assert.equal(L.json("qimu_a"), undefined);
    assert.equal(L.setText("qimu_a", "1"), false);
    assert.doesNotThrow(() => L.remove("qimu_a"));
  } finally {
    console.warn = warn;
    page.close();
  }
});
