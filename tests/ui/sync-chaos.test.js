"use strict";
// Three devices through a fault-injecting proxy against the real server (see sync-chaos.js): a
// few short seeded runs. Longer runs: node bench/sync/chaos.js SEEDS ROUNDS.
const test = require("node:test");
const assert = require("node:assert/strict");
const { runSeed } = require("./sync-chaos");
const { closeAll } = require("./cloud-helpers");

test.afterEach(closeAll);

for (const seed of [1, 2, 3]) {
  test(`seed ${seed}: no record, edit or deletion is lost; every device converges with the server`, async () => {
    const r = await runSeed(seed, { rounds: 8 });
    assert.ok(r.faults.droppedRequests + r.faults.droppedAnswers > 0, "faults were injected");
    assert.deepEqual(r.lost, { records: 0, edits: 0, deletions: 0 }, JSON.stringify(r));
    assert.deepEqual(r.problems, [], JSON.stringify(r));
  });
}
