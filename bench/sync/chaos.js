#!/usr/bin/env node
"use strict";
// Long runs of the three-device fault-injection test: node bench/sync/chaos.js [SEEDS] [ROUNDS]
// (defaults 20 and 12). Prints one line per seed and the totals; exits 1 when anything was lost.
const { runSeed } = require("../../tests/ui/sync-chaos");
const { closeAll } = require("../../tests/ui/cloud-helpers");

async function main() {
  const seeds = Number(process.argv[2]) || 20;
  const rounds = Number(process.argv[3]) || 12;
  const total = { passed: 0, records: 0, edits: 0, deletions: 0 };
  for (let seed = 1; seed <= seeds; seed++) {
    const r = await runSeed(seed, { rounds });
    await closeAll();
    console.log(JSON.stringify(r));
    if (r.ok) total.passed++;
    total.records += r.lost.records;
    total.edits += r.lost.edits;
    total.deletions += r.lost.deletions;
  }
  console.log(`${total.passed} of ${seeds} seeds passed; lost: ${total.records} records, ${total.edits} edits, ${total.deletions} deletions`);
  process.exit(total.passed === seeds ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
