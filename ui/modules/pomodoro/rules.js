(function () {
  "use strict";
  // The pomodoro's rules without a page: preferences from their three layers, the "mm:ss" clock,
  // the ring's ratio, minutes of a session, the synced object's new value when a session is
  // recorded or a preference changes, the local pause records, and which tasks can be bound.
  // Records written by other clients may hold anything: every reader here takes what it can use
  // and every writer starts from a shallow copy, so keys it does not know survive.

  // The preferences' defaults are those of the synced record's blank form.
  const P_DEFAULTS = (() => {
    const { focusMin, shortBreakMin, longBreakMin, roundsPerLong, focusPresets } = window.QM_FIELDS.blankOf("pomodoro");
    return Object.freeze({
      focusMin, shortBreakMin, longBreakMin, roundsPerLong, focusPresets: Object.freeze(focusPresets),
    });
  })();
  const PREF_KEYS = Object.freeze(Object.keys(P_DEFAULTS));
  // A preference outside these bounds (a day of focus, say) is taken as damaged, not as meant.
  const LIMITS = { focusMin: [1, 1440], shortBreakMin: [1, 1440], longBreakMin: [1, 1440], roundsPerLong: [1, 100] };
  const MAX_SESSIONS = 500;
  const MAX_BIND = 40;
  const MINUTE = 60000;
  const HOUR = 60 * MINUTE;

  const { isObj } = window.QM_VALUES;
  const pad2 = (n) => String(n).padStart(2, "0");

  /** A number as other clients may write it: a number, or a numeric string; else NaN. */
  function num(v) {
    if (typeof v === "number") return v;
    if (typeof v === "string" && v.trim() !== "") return Number(v);
    return NaN;
  }

  function parseObject(text) {
    if (typeof text !== "string" || !text) return {};
    try {
      const v = JSON.parse(text);
      return isObj(v) ? v : {};
    } catch (_) {
      return {};
    }
  }

  /** One preference as found in a layer, or undefined when that layer has nothing usable. */
  function prefValue(key, v) {
    if (key === "focusPresets") {
      if (!Array.isArray(v)) return undefined;
      const list = v.map(num).filter((n) => Number.isFinite(n) && n >= 1 && n <= 1440);
      return list.length ? list : undefined;
    }
    const n = num(v);
    const [lo, hi] = LIMITS[key];
    return Number.isFinite(n) && n >= lo && n <= hi ? n : undefined;
  }

  /** The preferences: defaults, overlaid by the synced object, overlaid by the local record. */
  function buildPrefs(synced, localText) {
    const out = { ...P_DEFAULTS, focusPresets: P_DEFAULTS.focusPresets.slice() };
    for (const layer of [isObj(synced) ? synced : {}, parseObject(localText)]) {
      for (const key of PREF_KEYS) {
        const v = prefValue(key, layer[key]);
        if (v !== undefined) out[key] = v;
      }
    }
    return out;
  }

  function prefsCopy(prefs) {
    const out = {};
    for (const key of PREF_KEYS) out[key] = key === "focusPresets" ? prefs[key].slice() : prefs[key];
    return out;
  }

  /** The synced object with the five preferences replaced and every other key kept. */
  function withPrefs(pomodoro, prefs) {
    return { ...(isObj(pomodoro) ? pomodoro : {}), ...prefsCopy(prefs) };
  }

  /** The synced object with `session` appended (newest 500 kept) and the preferences written. */
  function withSession(pomodoro, session, prefs) {
    const next = withPrefs(pomodoro, prefs);
    const list = Array.isArray(next.sessions) ? next.sessions.concat([session]) : [session];
    next.sessions = list.length > MAX_SESSIONS ? list.slice(list.length - MAX_SESSIONS) : list;
    return next;
  }

  // ---- the clock ----

  /** "mm:ss" of a duration; the minutes never wrap into hours (125:07). */
  function clock(ms) {
    const s = Math.floor(Math.max(0, Number(ms) || 0) / 1000);
    return pad2(Math.floor(s / 60)) + ":" + pad2(s % 60);
  }

  /** Minutes a timing of `ms` is recorded with: rounded, halves up (30 s is one minute). */
  function roundMinutes(ms) {
    return Math.round(Math.max(0, ms) / MINUTE);
  }

  /** Share of the ring drawn: the countdown fills once; the stopwatch turns once an hour. */
  function ratio(mode, usedMs, totalMs) {
    if (mode === "stopwatch") return (Math.max(0, usedMs) % HOUR) / HOUR;
    return totalMs > 0 ? Math.min(Math.max(0, usedMs) / totalMs, 1) : 0;
  }

  // ---- local pause records ----

  const count = (v) => {
    const n = num(v);
    return Number.isFinite(n) && n > 0 ? n : 0;
  };

  /** A pause record as it may be read: pauseCount and pauseMs as numbers, pauseAt when open. */
  function pauseRecord(v) {
    if (!isObj(v)) return null;
    const rec = { ...v, pauseCount: count(v.pauseCount), pauseMs: count(v.pauseMs) };
    if (!Number.isFinite(num(v.pauseAt))) delete rec.pauseAt;
    return rec;
  }

  /** The record with an open pause closed at `now`. */
  function closePause(rec, now) {
    const out = { ...rec };
    if (out.pauseAt !== undefined) {
      out.pauseMs = count(out.pauseMs) + Math.max(0, now - num(out.pauseAt));
      delete out.pauseAt;
    }
    return out;
  }

  // ---- binding a task ----

  /** Unfinished tasks to bind, dated ones first by date, then newest first; at most 40. */
  function bindCandidates(todos) {
    const list = Array.isArray(todos) ? todos.filter((t) => isObj(t) && t.id && t.done !== true) : [];
    const dateKey = (t) => (typeof t.date === "string" && t.date ? t.date : "9999");
    const created = (t) => (Number.isFinite(num(t.created)) ? num(t.created) : 0);
    return list
      .map((t, i) => ({ t, i }))
      .sort((a, b) => {
        const da = dateKey(a.t);
        const db = dateKey(b.t);
        if (da !== db) return da < db ? -1 : 1;
        return created(b.t) - created(a.t) || a.i - b.i;
      })
      .slice(0, MAX_BIND)
      .map((x) => x.t);
  }

  const titleOf = (t) => (typeof t.title === "string" ? t.title : "");

  window.QM_POMO_RULES = {
    P_DEFAULTS, PREF_KEYS, MAX_SESSIONS,
    num, parseObject, prefValue, buildPrefs, prefsCopy, withPrefs, withSession,
    clock, roundMinutes, ratio, pauseRecord, closePause, bindCandidates, titleOf,
  };
})();
