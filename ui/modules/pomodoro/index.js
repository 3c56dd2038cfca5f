(function () {
  "use strict";
  // The pomodoro (module `pomodoro`): a countdown of the focus length and a stopwatch, with a
  // statistics sub-view and a settings popover. The timing lives in QM_POMO_SESSION for the whole
  // run; this file holds the view state, the one 250 ms ticker, the events, the floating ball's
  // mirror of the stopwatch and the tone.
  //
  // The ticker is not bound to the mount's scope on purpose: while the stopwatch is on the ball it
  // keeps running after the module is left (repaints then find no view and are skipped).

  const TICK_MS = 250;

  // View state that outlives a mount.
  const ui = {
    floatOn: false, // the stopwatch is mirrored on the floating ball
    viewingStats: false,
    statRange: "周",
    statAnchor: 0, // the day the statistics are anchored on; 0: today
  };

  let view = null; // { scope, body } while mounted
  let ticker = null;
  let lastSecond = -1; // the stopwatch's whole second last painted
  let ballSecond = -1; // ... and last sent to the ball

  const S = () => window.QM_POMO_SESSION;
  const R = () => window.QM_POMO_RULES;
  const V = () => window.QM_POMO_VIEW;
  const toast = (text) => window.QM_UI.toast(text);
  const ball = () => window.QM_BALL || null;
  const mounted = () => !!(view && view.body && view.body.isConnected);

  // ---- the ticker ----

  function ensureTicker() {
    if (ticker === null) ticker = window.setInterval(tick, TICK_MS);
  }

  function stopTicker() {
    if (ticker === null) return;
    window.clearInterval(ticker);
    ticker = null;
  }

  function tick() {
    const s = S();
    if (s.run.phase !== "running") return;
    const now = Date.now();
    if (s.run.mode === "focus") {
      paintClock(now);
      if (s.countdownOver(now)) finish(true, now);
      return;
    }
    const second = Math.floor(s.used(now) / 1000);
    if (second === lastSecond) return;
    lastSecond = second;
    paintClock(now);
    pushBall(false, now);
  }

  /** Repaints only the digits and the arc of a shown timer view. */
  function paintClock(now = Date.now()) {
    if (!mounted() || ui.viewingStats) return;
    const s = S();
    const digits = view.body.querySelector(".pomo-digits");
    const arc = view.body.querySelector(".pomo-ring-arc");
    if (digits) digits.textContent = s.text(now);
    if (arc) {
      const ratio = s.ratio(now);
      arc.setAttribute("stroke-dashoffset", V().arcOffset(ratio));
      arc.setAttribute("visibility", ratio > 0 ? "visible" : "hidden");
    }
  }

  // ---- the floating ball ----

  /** Sends the stopwatch to the ball: on each new whole second, or at once when forced. */
  function pushBall(force, now = Date.now()) {
    const b = ball();
    if (!ui.floatOn || !b) return;
    const s = S();
    const used = s.used(now);
    const second = Math.floor(used / 1000);
    if (!force && second === ballSecond) return;
    ballSecond = second;
    b.setExtra({ timer: { on: true, text: R().clock(used), running: s.run.phase === "running" } });
  }

  /** Takes the stopwatch off the ball: the ball shows its number again, or goes in window mode. */
  async function releaseBall() {
    ui.floatOn = false;
    const b = ball();
    if (!b) return;
    b.setExtra(null);
    const settings = window.QM_SETTINGS ? window.QM_SETTINGS.get() : {};
    if (settings.workMode === "float") b.pushState();
    else await b.close();
  }

  async function setFloat(on) {
    if (!on) {
      await releaseBall();
      draw();
      return;
    }
    const b = ball();
    let ok = false;
    try {
      ok = !!(b && (await b.open()));
    } catch (e) {
      console.warn("[pomodoro] ball", e);
    }
    if (!ok) {
      ui.floatOn = false;
      draw();
      toast("当前环境不支持悬浮球");
      return;
    }
    ui.floatOn = true;
    pushBall(true);
    draw();
    toast("悬浮球已开启，离开页面计时也会继续");
  }

  // ---- transitions ----

  function onPrimary() {
    S().primary();
    ensureTicker();
    lastSecond = -1;
    pushBall(true);
    draw();
  }

  function finish(natural, now = Date.now()) {
    const s = S();
    if (s.run.phase === "idle") {
      toast("还没开始计时");
      return;
    }
    const outcome = s.finish(now);
    stopTicker();
    if (outcome.session) {
      toast(natural ? `番茄完成 · ${outcome.min} 分钟` : `已记录 · ${outcome.min} 分钟`);
      playTone();
    } else {
      toast("不足 1 分钟，没有记录");
    }
    // The ball keeps the final time, stopped, until the next start.
    if (ui.floatOn && ball()) ball().setExtra({ timer: { on: true, text: R().clock(outcome.usedMs), running: false } });
    draw();
  }

  async function switchMode(mode) {
    const s = S();
    if (mode === s.run.mode) return;
    if (s.setMode(mode)) {
      stopTicker();
      toast("已切换模式，当前计时被重置");
    }
    if (ui.floatOn) await releaseBall();
    draw();
  }

  function bindMenu(anchor) {
    const s = S();
    const candidates = R().bindCandidates(window.QM_STORE.field("todos"));
    if (!candidates.length) {
      toast("没有未完成的任务可以绑定");
      return;
    }
    const bound = s.run.boundTodoId;
    const items = [{ key: "", label: "不绑定任务", active: !bound }].concat(candidates.map((t) => {
      const title = R().titleOf(t) || "(无标题)";
      return { key: t.id, label: title, title, active: t.id === bound };
    }));
    window.QM_DD.open(anchor, items, {
      align: "center",
      width: 280,
      onPick(key) {
        s.bind(key || "");
        patchTimer();
        const again = view && view.body.querySelector('[data-act="bind"]');
        if (again) again.focus();
      },
    });
  }

  // ---- the tone ----

  /** A short 880 Hz beep when a session is recorded; silence when audio is unavailable. */
  function playTone() {
    try {
      const Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) return;
      const ctx = new Ctx();
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      const t = ctx.currentTime;
      osc.type = "sine";
      osc.frequency.value = 880;
      gain.gain.setValueAtTime(0.0001, t);
      gain.gain.exponentialRampToValueAtTime(0.18, t + 0.02);
      gain.gain.exponentialRampToValueAtTime(0.0001, t + 0.35);
      osc.connect(gain);
      gain.connect(ctx.destination);
      osc.start(t);
      osc.stop(t + 0.4);
      window.setTimeout(() => {
        Promise.resolve(ctx.close()).catch(() => {});
      }, 800);
    } catch (e) {
      console.warn("[pomodoro] tone", e);
    }
  }

  // ---- drawing ----

  function timerData(now = Date.now()) {
    const s = S();
    return { run: s.run, prefs: s.prefs, text: s.text(now), ratio: s.ratio(now), task: s.boundTask(), floatOn: ui.floatOn };
  }

  // A redraw keeps the keyboard focus on the control that had it.
  function focusKey() {
    const a = document.activeElement;
    if (!a || !view || !view.body.contains(a) || !a.dataset || !a.dataset.act) return null;
    return [a.dataset.act, a.dataset.mode || a.dataset.range || ""];
  }

  function restoreFocus(key) {
    if (!key) return;
    const [act, which] = key;
    const found = [...view.body.querySelectorAll(`[data-act="${act}"]`)]
      .find((el) => (el.dataset.mode || el.dataset.range || "") === which);
    if (found) found.focus();
  }

  function draw() {
    if (!mounted()) return;
    const key = focusKey();
    if (ui.viewingStats) {
      view.body.innerHTML = V().stats(ui.statRange);
      drawStatsBody();
    } else {
      view.body.innerHTML = V().timer(timerData());
      ensureTicker();
      lastSecond = -1;
    }
    restoreFocus(key);
  }

  /** After a data change: the timer view changes its texts in place (an open popover stays). */
  function patchTimer() {
    if (!mounted() || ui.viewingStats) return;
    const d = timerData();
    const bind = view.body.querySelector(".pomo-bind");
    if (bind) {
      const text = V().bindText(d.task);
      bind.title = text;
      bind.querySelector(".pomo-bind-text").textContent = text;
    }
    const state = view.body.querySelector(".pomo-state");
    if (state) state.textContent = V().stateText(d.run, d.prefs);
    paintClock();
  }

  function drawStatsBody() {
    const box = mounted() && view.body.querySelector(".pomo-stats-body");
    if (!box) return;
    const s = S();
    const sum = window.QM_POMO_STATS.summary({
      pomodoro: window.QM_STORE.field("pomodoro"),
      local: s.localRecords(),
      focusMin: s.prefs.focusMin,
      kind: ui.statRange,
      anchor: ui.statAnchor || Date.now(),
    });
    box.innerHTML = V().statsBody(sum);
  }

  function onStoreChange() {
    if (ui.viewingStats) drawStatsBody();
    else patchTimer();
  }

  // ---- settings popover ----

  function openSettings(anchor) {
    window.QM_DD.openPanel(anchor, {
      html: V().settingsPanel(S().prefs),
      cls: "pomo-set-pop",
      onReady(pop) {
        view.scope.on(pop, "click", (e) => onSettingsClick(pop, e));
      },
    });
  }

  function closeLists(pop, except) {
    pop.querySelectorAll(".pomo-set-list").forEach((list) => {
      if (list === except) return;
      list.hidden = true;
      const trigger = list.parentNode.querySelector(".pomo-set-trigger");
      if (trigger) trigger.setAttribute("aria-expanded", "false");
    });
  }

  function onSettingsClick(pop, e) {
    const el = e.target.closest("[data-act]");
    const act = el && pop.contains(el) ? el.dataset.act : "";
    if (act === "set-open") {
      const list = el.parentNode.querySelector(".pomo-set-list");
      closeLists(pop, list);
      list.hidden = !list.hidden;
      el.setAttribute("aria-expanded", String(!list.hidden));
      if (!list.hidden) (list.querySelector(".active") || list.querySelector("button")).focus();
      return;
    }
    if (act === "set-pick") {
      const key = el.dataset.key;
      const value = Number(el.dataset.value);
      const row = el.closest(".pomo-set-pick");
      S().setPref(key, value);
      const unit = V().SETTINGS.find((x) => x.key === key).unit;
      row.querySelector(`#pomo-set-${key}-value`).textContent = `${S().prefs[key]} ${unit}`;
      row.querySelectorAll(".pomo-set-opt").forEach((o) => {
        const on = Number(o.dataset.value) === S().prefs[key];
        o.classList.toggle("active", on);
        o.setAttribute("aria-selected", String(on));
      });
      closeLists(pop, null);
      row.querySelector(".pomo-set-trigger").focus();
      toast("已保存");
      return;
    }
    // A click elsewhere in the popover closes its lists; the popover stays.
    if (!e.target.closest(".pomo-set-list")) closeLists(pop, null);
  }

  // ---- statistics ----

  async function refresh() {
    toast("正在拉取云端数据…");
    let ok = false;
    try {
      ok = !!(await window.QM_STORE.hydrate({ force: true }));
    } catch (e) {
      console.warn("[pomodoro] pull", e);
    }
    if (!mounted()) return;
    drawStatsBody();
    toast(ok ? "已与云端对齐" : "云端读取失败，稍后再试");
  }

  function listsMenu(anchor) {
    window.QM_DD.open(anchor, [
      { key: "all", label: "全部", active: true },
      { key: "undone", label: "未完成", disabled: true, title: "番茄统计按条记录汇总，暂不支持按清单过滤" },
    ], { onPick() {} });
  }

  function shift(dir) {
    const anchor = ui.statAnchor || Date.now();
    ui.statAnchor = window.QM_POMO_STATS.shiftAnchor(ui.statRange, anchor, dir);
    drawStatsBody();
  }

  // ---- events ----

  function onClick(e) {
    const el = e.target.closest("[data-act]");
    if (!el || !view.body.contains(el)) return;
    const act = el.dataset.act;
    if (act === "primary") onPrimary();
    else if (act === "finish") finish(false);
    else if (act === "mode") switchMode(el.dataset.mode);
    else if (act === "bind") bindMenu(el);
    else if (act === "settings") openSettings(el);
    else if (act === "stats" || act === "back") {
      ui.viewingStats = act === "stats";
      draw();
      const first = view.body.querySelector(ui.viewingStats ? '[data-act="back"]' : '[data-act="stats"]');
      if (first) first.focus();
    } else if (act === "refresh") refresh();
    else if (act === "lists") listsMenu(el);
    else if (act === "tags") toast("番茄统计里没有标签维度，先在「清单」里用标签组织任务");
    else if (act === "range") {
      ui.statRange = el.dataset.range;
      draw();
    } else if (act === "prev") shift(-1);
    else if (act === "next") shift(1);
    else if (act === "today") {
      ui.statAnchor = 0;
      drawStatsBody();
    }
  }

  function onChange(e) {
    if (e.target.dataset && e.target.dataset.act === "float") setFloat(e.target.checked);
  }

  // ---- mount ----

  function leave() {
    if (!view) return;
    view = null;
    if (ui.floatOn) return; // the stopwatch goes on, on the ball
    stopTicker();
    S().abandon();
  }

  function mount(body, api) {
    view = { scope: api.scope, body };
    ui.viewingStats = false;
    api.setTop({});
    const { scope } = api;
    scope.own(leave);
    scope.own(window.QM_STORE.subscribe(onStoreChange));
    scope.on(body, "click", onClick);
    scope.on(body, "change", onChange);
    window.QM_CHART_VIEW.bind(body, scope); // the charts' pointer and keyboard tips
    draw();
    pushBall(true);
  }

  QM_REGISTRY.attach("pomodoro", {
    mount,
    unmount: leave,
    // The view state, for tests and diagnostics.
    state: ui,
  });
})();
