"use strict";
// The holiday tables built into qimu-server are the application's own (ui/lib/lunar.js): a real
// server with nothing published answers exactly QM_LUNAR.HOLIDAYS, so neither copy can drift.
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");
const { startServer } = require("../support/server");

test("the server's built-in holiday years equal the application's", async (t) => {
  const page = createPage({ scripts: ["lib/lunar.js"] });
  t.after(() => page.close());
  const server = await startServer({ devSms: false });
  t.after(() => server.stop());

  const res = await fetch(server.apiBase + "/catalog/holidays");
  const body = await res.json();
  assert.equal(body.ok, true);
  const builtIn = JSON.parse(JSON.stringify(page.window.QM_LUNAR.HOLIDAYS));
  assert.deepEqual(Object.keys(builtIn).sort(), ["2025", "2026"]);
  assert.deepEqual(body.years, builtIn);
});
