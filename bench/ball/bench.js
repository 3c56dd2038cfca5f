"use strict";
// The floating ball's cost in the real qimu under Xvfb (driven through WebKitWebDriver):
//   memory  PSS and USS of the whole process tree with the main window alone, then with the ball
//           shown and the stopwatch running on it (the ball's page shares the web process)
//   cpu     CPU time of the tree while the stopwatch runs on the ball with the main window
//           hidden, over BENCH_CPU_S seconds (default 60), as a share of one core; then the same
//           with the stopwatch stopped (the ball showing its number), for comparison
//
//   cmake --build build --target qimu && node bench/ball/bench.js
//   (QIMU_BIN=/work/bin/qimu uses a prebuilt qimu)

const { startQimuDesktop, runIn, waitFor } = require("../../tests/support/qimu");
const { sleep } = require("../../tests/shell/lib/desktop");
const { processTree, memoryMb, cpuSeconds, comm } = require("../lib/proc");

const IDLE_MS = Number(process.env.BENCH_IDLE_MS || 5000);
const CPU_S = Number(process.env.BENCH_CPU_S || 60);

function qimuTree() {
  const pid = processTree(process.pid).find((p) => comm(p) === "qimu");
  if (!pid) throw new Error("qimu is not running");
  return processTree(pid);
}

async function cpuOver(seconds) {
  const tree = qimuTree();
  const before = cpuSeconds(tree);
  await sleep(seconds * 1000);
  const after = cpuSeconds(tree);
  const rows = [];
  let total = 0;
  for (const [pid, a] of after) {
    const used = a.seconds - (before.get(pid) ? before.get(pid).seconds : 0);
    total += used;
    rows.push(`${a.name}:${((used / seconds) * 100).toFixed(2)}%`);
  }
  return { percent: (total / seconds) * 100, rows };
}

const fmtMem = (m) => `PSS ${m.pss.toFixed(0)} MB, USS ${m.uss.toFixed(0)} MB [${m.rows.join(" ")}]`;

(async () => {
  const { driver, stop } = await startQimuDesktop();
  try {
    const session = await driver.newSession();
    const run = (body) => runIn(session, body);
    await session.execute("localStorage.setItem('qimu_cloud_off', '1'); setTimeout(() => location.reload(), 0);");
    await waitFor(() => session.execute("return !!(window.QM_SHELL && window.QM_SHELL.getCurrent() === 'todo')"), "the frame");

    await sleep(IDLE_MS);
    const alone = memoryMb(qimuTree());

    await run(`
      QM_SHELL.go("pomodoro");
      const body = document.getElementById("main-content");
      body.querySelector('[data-mode="stopwatch"]').click();
      const toggle = body.querySelector('[data-act="float"]');
      toggle.checked = true;
      toggle.dispatchEvent(new Event("change", { bubbles: true }));
      for (let i = 0; i < 100 && !QM_MODULES.pomodoro.state.floatOn; i++) await new Promise((r) => setTimeout(r, 100));
      if (!QM_MODULES.pomodoro.state.floatOn) throw new Error("no ball");
      body.querySelector('[data-act="primary"]').click();
      QM_SHELL.go("todo");`);
    await sleep(IDLE_MS);
    const withBall = memoryMb(qimuTree());

    await run("await QM_HOST.window.current().hide();");
    await sleep(2000);
    const running = await cpuOver(CPU_S);

    await run(`
      QM_SHELL.go("pomodoro");
      document.querySelector('#main-content [data-act="finish"]').click();
      QM_SHELL.go("todo");`);
    await sleep(2000);
    const stopped = await cpuOver(CPU_S);

    console.log(`main window alone:              ${fmtMem(alone)}`);
    console.log(`ball shown, stopwatch running:  ${fmtMem(withBall)}`);
    console.log(`the ball adds:                  PSS ${(withBall.pss - alone.pss).toFixed(1)} MB, USS ${(withBall.uss - alone.uss).toFixed(1)} MB`);
    console.log(`CPU, main hidden, stopwatch on the ball (${CPU_S} s): ${running.percent.toFixed(2)} % of one core [${running.rows.join(" ")}]`);
    console.log(`CPU, main hidden, ball idle (${CPU_S} s):             ${stopped.percent.toFixed(2)} % of one core [${stopped.rows.join(" ")}]`);
    await session.delete();
  } finally {
    await stop();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
