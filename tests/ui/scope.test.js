"use strict";
// The scope: everything bound, started or subscribed through it ends at once, in reverse order,
// and late answers find it disposed.
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

function scopePage() {
  const page = createPage({ now: 0, html: "<!doctype html><body><button id=b></button></body>", scripts: ["kit/scope.js"] });
  return { page, w: page.window, S: page.window.QM_SCOPE, b: page.document.getElementById("b") };
}

test("dispose ends listeners, timers, owned releases and children; nothing runs afterwards", () => {
  const { page, w, S, b } = scopePage();
  const seen = [];
  const scope = S.create("view");
  scope.on(b, "click", () => seen.push("click"));
  scope.on(w, "resize", () => seen.push("resize"), { capture: true });
  scope.every(100, () => seen.push("tick"));
  scope.after(250, () => seen.push("once"));
  scope.own(() => seen.push("release 1"));
  scope.own({ disconnect: () => seen.push("release 2") });
  const child = scope.child("dialog");
  child.own(() => seen.push("child"));
  const late = scope.live((v) => seen.push("late " + v));

  b.click();
  page.clock.tick(300);
  late("in time");
  assert.deepEqual(seen, ["click", "tick", "tick", "once", "tick", "late in time"]);
  seen.length = 0;
  scope.dispose();
  assert.deepEqual(seen, ["child", "release 2", "release 1"], "last in, first out");
  assert.ok(scope.disposed && child.disposed && scope.signal.aborted);
  seen.length = 0;
  b.click();
  w.dispatchEvent(new w.Event("resize"));
  page.clock.tick(1000);
  late("too late");
  scope.dispose();
  assert.deepEqual(seen, [], "no listener, timer or late answer runs after dispose");
  page.close();
});

test("what is bound after dispose is released at once; early cancels and a failing release", () => {
  const { page, w, S, b } = scopePage();
  const seen = [];
  const errors = [];
  w.console.error = (...a) => errors.push(a[0]);
  const scope = S.create("view");
  const off = scope.on(b, "click", () => seen.push("click"));
  const cancel = scope.every(100, () => seen.push("tick"));
  const caller = new w.AbortController();
  scope.on(b, "click", () => seen.push("caller's"), { signal: caller.signal });
  caller.abort();
  off();
  cancel();
  b.click();
  page.clock.tick(500);
  assert.deepEqual(seen, [], "each can end sooner on its own");
  scope.own(() => { throw new Error("broken"); });
  scope.own(() => seen.push("still released"));
  scope.dispose();
  assert.deepEqual(seen, ["still released"]);
  assert.equal(errors.length, 1);
  scope.own(() => seen.push("bound late"));
  scope.on(b, "click", () => seen.push("late click"));
  b.click();
  assert.deepEqual(seen, ["still released", "bound late"]);
  assert.throws(() => S.create("x").own(42), /nothing to release/);
  page.close();
});
