(function () {
  "use strict";
  // The pomodoro's timing for the whole application run: mode, phase, time used, the bound task
  // and the session under way, with its transitions (start, pause, resume, finish, abandon, mode
  // switch) and what they write — the session record through the pomodoro's write actions, the
  // local pause records, the preferences. It draws nothing: the module shows what it answers.

  const PREFS_KEY = "qimu_pomodoro_prefs";
  const LOCAL_KEY = "qimu_pomodoro_local";
  const R = window.QM_POMO_RULES;
  const LOCAL = window.QM_LOCAL;

  const synced = () => window.QM_STORE.field("pomodoro");

  // Built once, when the application starts: later changes of the synced field do not reach them.
  const prefs = R.buildPrefs(synced(), LOCAL.text(PREFS_KEY));

  const run = {
    mode: "focus", // "focus" (countdown) or "stopwatch"
    phase: "idle", // "idle", "running", "paused"
    elapsedMs: 0, // time used before the current running stretch
    startedAt: 0, // when the current running stretch began
    boundTodoId: "",
    curSessionId: "", // provisional id of the session under way
  };

  // ---- reading ----

  function used(now = Date.now()) {
    return run.elapsedMs + (run.phase === "running" ? Math.max(0, now - run.startedAt) : 0);
  }

  /** The countdown's length, from the current preference (a change applies to a running countdown). */
  const total = () => prefs.focusMin * 60000;

  /** What the clock shows: the time left of a countdown, the time used of a stopwatch. */
  function shown(now = Date.now()) {
    return run.mode === "focus" ? Math.max(total() - used(now), 0) : used(now);
  }

  const ratio = (now = Date.now()) => R.ratio(run.mode, used(now), total());
  const text = (now = Date.now()) => R.clock(shown(now));
  const countdownOver = (now = Date.now()) => run.mode === "focus" && run.phase === "running" && total() - used(now) <= 0;

  function boundTask() {
    if (!run.boundTodoId) return null;
    const todos = window.QM_STORE.field("todos");
    return (Array.isArray(todos) ? todos : []).find((t) => t && typeof t === "object" && t.id === run.boundTodoId) || null;
  }

  // ---- local pause records ----

  const localRecords = () => R.parseObject(LOCAL.text(LOCAL_KEY));

  /** Replaces the record under `id` with fn(old record or null); null removes nothing. */
  function updateLocal(id, fn) {
    const all = localRecords();
    const next = fn(R.pauseRecord(all[id]));
    if (!next) return;
    all[id] = next;
    LOCAL.setJson(LOCAL_KEY, all, "pomodoro");
  }

  // ---- transitions ----

  function reset() {
    run.phase = "idle";
    run.elapsedMs = 0;
    run.startedAt = 0;
    run.curSessionId = "";
  }

  function start(now = Date.now()) {
    run.curSessionId = window.QM_ACTIONS.uid();
    updateLocal(run.curSessionId, () => ({ pauseCount: 0, pauseMs: 0 }));
    run.elapsedMs = 0;
    run.startedAt = now;
    run.phase = "running";
  }

  function pause(now = Date.now()) {
    run.elapsedMs = used(now);
    run.phase = "paused";
    updateLocal(run.curSessionId, (rec) => rec && { ...rec, pauseCount: rec.pauseCount + 1, pauseAt: now });
  }

  function resume(now = Date.now()) {
    updateLocal(run.curSessionId, (rec) => rec && R.closePause(rec, now));
    run.startedAt = now;
    run.phase = "running";
  }

  /** The primary button: start, pause or resume; answers the new phase. */
  function primary(now = Date.now()) {
    if (run.phase === "idle") start(now);
    else if (run.phase === "running") pause(now);
    else resume(now);
    return run.phase;
  }

  /**
   * Ends the session under way and records it when it lasted at least a (rounded) minute.
   * Answers null when nothing was under way, else { min, usedMs, session } (session null when
   * it was too short to record).
   */
  function finish(now = Date.now()) {
    if (run.phase === "idle") return null;
    const usedMs = used(now);
    const min = R.roundMinutes(usedMs);
    let session = null;
    if (min >= 1) {
      session = { id: window.QM_ACTIONS.uid(), at: now, min, type: run.mode === "focus" ? "focus" : "break" };
      const task = boundTask();
      if (task) {
        session.todoId = task.id;
        session.title = R.titleOf(task);
      }
      window.QM_ACTIONS.addPomodoroSession(session, prefs);
      const all = localRecords();
      const rec = R.pauseRecord(all[run.curSessionId]);
      if (rec) {
        delete all[run.curSessionId];
        all[session.id] = R.closePause(rec, now);
        LOCAL.setJson(LOCAL_KEY, all, "pomodoro");
      }
    }
    reset();
    return { min, usedMs, session };
  }

  /** Drops the session under way without recording it; answers whether there was one. */
  function abandon() {
    const was = run.phase !== "idle";
    reset();
    return was;
  }

  /** Switches the mode; a session under way is abandoned. Answers whether one was. */
  function setMode(mode) {
    const next = mode === "stopwatch" ? "stopwatch" : "focus";
    if (next === run.mode) return false;
    const abandoned = abandon();
    run.mode = next;
    return abandoned;
  }

  function bind(todoId) {
    run.boundTodoId = typeof todoId === "string" ? todoId : "";
  }

  /** Sets one preference: stored locally and in the synced object, every other key kept. */
  function setPref(key, value) {
    const v = R.prefValue(key, value);
    if (v === undefined) return false;
    prefs[key] = v;
    LOCAL.setJson(PREFS_KEY, R.prefsCopy(prefs), "pomodoro");
    window.QM_ACTIONS.setPomodoroPrefs(prefs);
    return true;
  }

  window.QM_POMO_SESSION = {
    run, prefs,
    used, total, shown, ratio, text, countdownOver, boundTask, localRecords,
    primary, start, pause, resume, finish, abandon, setMode, bind, setPref,
    PREFS_KEY, LOCAL_KEY,
  };
})();
