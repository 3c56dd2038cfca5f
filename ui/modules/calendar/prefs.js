/* Calendar preferences, kept per device in local storage and never synced. Whatever is stored —
 * an older version's record, a hand-edited value, garbage — is read back as a complete record
 * with every field in range, so drawing never has to second-guess a preference. */
(function () {
  "use strict";

  const KEY = "qimu_calendar_prefs";

  const DEFAULTS = Object.freeze({
    colorMode: "list",
    taskFilter: "all",
    showDone: true,
    doneColor: false,
    hourStart: 2,
    hourEnd: 24,
    highlightToday: true,
    showLunar: true,
    defaultMinutes: 30,
  });

  const ENUMS = { colorMode: ["list", "tag"], taskFilter: ["all", "mine"] };

  // Offered in the settings panel; a stored value that is not among them is offered too.
  const START_HOURS = [0, 2, 6];
  const END_HOURS = [22, 24];
  const DURATIONS = [15, 30, 60, 120];

  const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n));
  const isNumber = (v) => typeof v === "number" && Number.isFinite(v);

  /** A complete, in-range record from any stored value. */
  function normalize(raw) {
    const src = raw && typeof raw === "object" && !Array.isArray(raw) ? raw : {};
    const out = { ...DEFAULTS };
    for (const key of Object.keys(DEFAULTS)) {
      if (!Object.prototype.hasOwnProperty.call(src, key)) continue;
      const v = src[key];
      if (ENUMS[key]) { if (ENUMS[key].includes(v)) out[key] = v; }
      else if (typeof DEFAULTS[key] === "boolean") { if (typeof v === "boolean") out[key] = v; }
      else out[key] = v;
    }
    // A stored non-number gives the edge of the range, not the default (a start of 0, an end of
    // 24): the axis then shows every hour rather than hiding some.
    out.hourStart = isNumber(out.hourStart) ? clamp(Math.round(out.hourStart), 0, 23) : 0;
    out.hourEnd = isNumber(out.hourEnd) ? clamp(Math.round(out.hourEnd), out.hourStart + 1, 24) : 24;
    out.defaultMinutes = isNumber(out.defaultMinutes) ? clamp(Math.round(out.defaultMinutes), 5, 480) : 30;
    return out;
  }

  /** Reads the stored record; storage that cannot be read gives the defaults. */
  function load() {
    return normalize(window.QM_LOCAL.json(KEY));
  }

  /** Writes the record; a full or unavailable storage is ignored (the change still applies). */
  function save(prefs) {
    window.QM_LOCAL.setJson(KEY, normalize(prefs), "calendar");
  }

  /** A new axis start; an end that would no longer lie after it moves to start + 1. */
  function withHourStart(prefs, hour) {
    const start = clamp(Math.round(hour), 0, 23);
    const end = prefs.hourEnd <= start ? Math.min(24, start + 1) : prefs.hourEnd;
    return { ...prefs, hourStart: start, hourEnd: end };
  }

  /** A new axis end; a start that would no longer lie before it moves to end − 1. */
  function withHourEnd(prefs, hour) {
    const end = clamp(Math.round(hour), 1, 24);
    const start = prefs.hourStart >= end ? Math.max(0, end - 1) : prefs.hourStart;
    return { ...prefs, hourStart: start, hourEnd: end };
  }

  /** The fixed options plus the current value when it is another, ascending. */
  function choices(fixed, current) {
    return fixed.includes(current) ? fixed.slice() : [...fixed, current].sort((a, b) => a - b);
  }

  window.QM_CAL_PREFS = Object.freeze({
    KEY,
    DEFAULTS,
    START_HOURS,
    END_HOURS,
    DURATIONS,
    normalize,
    load,
    save,
    withHourStart,
    withHourEnd,
    choices,
  });
})();
