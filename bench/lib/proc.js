"use strict";
// What a process tree costs, read from /proc: the tree below a process, its memory (PSS and USS)
// and the CPU time it has used. Shared by the benchmarks that measure the real application.
const fs = require("node:fs");
const { execFileSync } = require("node:child_process");

/** rootPid and every process below it. */
function processTree(rootPid) {
  const parents = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {}
  }
  const tree = [rootPid];
  for (let i = 0; i < tree.length; i++) for (const [pid, ppid] of parents) if (ppid === tree[i]) tree.push(pid);
  return tree;
}

const comm = (pid) => {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
};

// PSS splits shared pages among every process mapping them, so it drops when other WebKit or
// Chromium processes run on the machine; USS (private pages only) does not.
function memoryMb(pids) {
  let pssKb = 0, ussKb = 0;
  const rows = [];
  for (const pid of pids) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)[1]);
      const pss = field("Pss");
      rows.push(`${comm(pid)}:${Math.round(pss / 1024)}`);
      pssKb += pss;
      ussKb += field("Private_Clean") + field("Private_Dirty");
    } catch {}
  }
  return { pss: pssKb / 1024, uss: ussKb / 1024, rows };
}

const TICKS_PER_S = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim()) || 100;

/** CPU seconds (user + system) used so far by each process: Map pid → { name, seconds }. */
function cpuSeconds(pids) {
  const out = new Map();
  for (const pid of pids) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      out.set(pid, { name: comm(pid), seconds: (Number(fields[11]) + Number(fields[12])) / TICKS_PER_S });
    } catch {}
  }
  return out;
}

/** Lets the app idle for idleMs, then measures its whole process tree and kills it. */
async function idleMemoryThenKill(rootPid, idleMs) {
  await new Promise((resolve) => setTimeout(resolve, idleMs));
  const tree = processTree(rootPid);
  const memory = memoryMb(tree);
  for (const pid of tree.reverse()) try { process.kill(pid, "SIGKILL"); } catch {}
  await new Promise((resolve) => setTimeout(resolve, 300));
  return memory;
}

module.exports = { processTree, memoryMb, cpuSeconds, comm, idleMemoryThenKill };
