"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

test("harness gives a fake clock and a restartable local storage", () => {
  const page = createPage({ now: Date.UTC(2026, 2, 4, 2, 0, 30), storage: { qimu_x: "1" } });
  let fired = 0;
  page.window.setTimeout(() => fired++, 500);
  page.clock.tick(499);
  assert.equal(fired, 0);
  page.clock.tick(1);
  assert.equal(fired, 1);
  assert.equal(page.window.Date.now(), Date.UTC(2026, 2, 4, 2, 0, 30, 500));
  page.window.localStorage.setItem("qimu_y", "2");
  const again = createPage({ storage: page.storageSnapshot() });
  assert.deepEqual(again.storageSnapshot(), { qimu_x: "1", qimu_y: "2" });
  page.close();
  again.close();
});
