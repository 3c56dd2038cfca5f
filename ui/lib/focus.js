/* Focus-session rules shared by the pomodoro statistics and the statistics dashboard: which
 * synced sessions count as focus sessions, the per-machine pause records, the six focus metrics
 * and the minute format. Sessions come from other clients too, so every field is read defensively:
 * a record that cannot be read is skipped, never thrown on. */
(function () {
  "use strict";

  const LOCAL_KEY = "qimu_pomodoro_local";
  const DEFAULT_FOCUS_MIN = 25;

  const { isObj } = window.QM_VALUES;

  /** A number, or a text holding one (older clients wrote some numbers as text); else NaN. */
  function num(v) {
    if (typeof v === "number") return v;
    if (typeof v === "string" && v.trim() !== "") return Number(v);
    return NaN;
  }

  /** A session id as text (a client may have written a number); "" when there is none. */
  function idOf(v) {
    if (typeof v === "string") return v;
    return typeof v === "number" && Number.isFinite(v) ? String(v) : "";
  }

  /**
   * The focus sessions of the synced `pomodoro` value as { id, at, min }: type "focus", a recording
   * time after 1970 and a readable length. Stopwatch sessions (type "break") never count.
   */
  function focusSessions(pomodoro) {
    const list = isObj(pomodoro) && Array.isArray(pomodoro.sessions) ? pomodoro.sessions : [];
    const out = [];
    for (const s of list) {
      if (!isObj(s) || s.type !== "focus") continue;
      const at = num(s.at);
      const min = num(s.min);
      if (!(at > 0) || !Number.isFinite(min) || min < 0) continue;
      out.push({ id: idOf(s.id), at, min });
    }
    return out;
  }

  /** The synced focus length in minutes; 25 when it is missing, zero or unreadable. */
  function focusMinOf(pomodoro) {
    const v = isObj(pomodoro) ? num(pomodoro.focusMin) : NaN;
    return Number.isFinite(v) && v > 0 ? v : DEFAULT_FOCUS_MIN;
  }

  /** This machine's pause records by session id; an unreadable value is an empty map. */
  function readPauseRecords() {
    const v = window.QM_LOCAL.json(LOCAL_KEY);
    return isObj(v) ? v : {};
  }

  /** Whole percent of part / whole; 0 when there is nothing to divide by. */
  function pct(part, whole) {
    return whole > 0 ? Math.round((part / whole) * 100) : 0;
  }

  /** "45m", "1h", "2h5m": whole minutes below an hour, else hours and the minutes left over. */
  function fmtMinutes(minutes) {
    const m = Math.max(0, Math.round(Number(minutes) || 0));
    if (m < 60) return `${m}m`;
    const rest = m % 60;
    return `${Math.floor(m / 60)}h${rest ? `${rest}m` : ""}`;
  }

  /**
   * The focus metrics of a list of sessions: count, total minutes, the share that reached the
   * focus length, the share never paused (over all sessions, 0 when none has a local record), and
   * the mean pause count and pause minutes over the sessions that have a local record.
   */
  function metrics(sessions, focusMin, records) {
    const n = sessions.length;
    let minutes = 0;
    let complete = 0;
    let withRecord = 0;
    let unpaused = 0;
    let pauses = 0;
    let pauseMs = 0;
    for (const s of sessions) {
      minutes += s.min;
      if (s.min >= focusMin) complete++;
      const r = s.id && isObj(records) && Object.prototype.hasOwnProperty.call(records, s.id) ? records[s.id] : null;
      if (!isObj(r)) continue;
      withRecord++;
      const count = Number.isFinite(num(r.pauseCount)) ? num(r.pauseCount) : 0;
      if (count === 0) unpaused++;
      pauses += count;
      pauseMs += Number.isFinite(num(r.pauseMs)) ? num(r.pauseMs) : 0;
    }
    return {
      count: n,
      minutes,
      completeRate: pct(complete, n),
      focusRate: withRecord ? pct(unpaused, n) : 0,
      avgPauses: withRecord ? Math.round(pauses / withRecord) : 0,
      avgPauseMin: withRecord ? Math.round(pauseMs / withRecord / 60000) : 0,
      withRecord,
    };
  }

  window.QM_FOCUS = { LOCAL_KEY, DEFAULT_FOCUS_MIN, focusSessions, focusMinOf, readPauseRecords, pct, fmtMinutes, metrics };
})();
