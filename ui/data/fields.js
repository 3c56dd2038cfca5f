(function () {
  "use strict";
  // The synced document's fields, described once: their order (shared with the server and the
  // other clients; a new field is only ever appended), the value a missing field reads as, their
  // shape, how a field changed on two devices is merged, and the limits of the newest-first logs.
  // The store, the merge, the cloud session and the write actions all read this table.
  //
  // shape: "list", "map" (a JSON object) or "value" (anything else, including records that may
  //        be null). merge: "merge" — a dirty field is merged three ways with the server's copy;
  //        "local" — a dirty field keeps this device's value.
  // max:   the most entries a newest-first list keeps; maxAgeMs: how long an entry stays.
  // blank: for a record that reads as null when missing, the record every writer starts from.
  //        A dirty field whose base is unknown (after a sign-in) merges against it, so a value this
  //        device never changed from its default does not overwrite the account's.

  const DAY_MS = 86400000;
  const list = () => [];
  const map = () => ({});
  const nothing = () => null;

  const FIELDS = Object.freeze([
    { name: "todos", shape: "list", merge: "merge", empty: list },
    { name: "themeLines", shape: "list", merge: "merge", empty: list },
    { name: "trace", shape: "list", merge: "merge", empty: list, max: 600 },
    { name: "memos", shape: "list", merge: "merge", empty: list },
    { name: "invite", shape: "map", merge: "merge", empty: () => ({ code: "", count: 0, days: 0 }) },
    { name: "goals", shape: "list", merge: "merge", empty: list },
    { name: "quoteLikes", shape: "map", merge: "merge", empty: map },
    { name: "quoteLiked", shape: "map", merge: "merge", empty: map },
    { name: "quoteComments", shape: "map", merge: "merge", empty: map },
    { name: "userQuotes", shape: "list", merge: "merge", empty: list },
    { name: "quoteHistory", shape: "list", merge: "local", empty: list },
    { name: "filter", shape: "value", merge: "local", empty: () => "all" },
    { name: "tlFilter", shape: "value", merge: "local", empty: () => "active" },
    { name: "fission", shape: "value", merge: "local", empty: nothing },
    { name: "community", shape: "value", merge: "local", empty: nothing },
    {
      name: "mine", shape: "map", merge: "merge",
      empty: () => ({
        nickname: "", signature: "", avatar: "", phoneMasked: "", birthday: "", gender: 0,
        occupation: "", shortId: "", todoTags: [], projectStyles: {},
      }),
    },
    { name: "tabbarConfig", shape: "list", merge: "local", empty: list },
    { name: "theme", shape: "value", merge: "local", empty: () => "dark" },
    { name: "memberInfo", shape: "value", merge: "local", empty: nothing },
    { name: "countdowns", shape: "list", merge: "merge", empty: list },
    {
      name: "courses", shape: "value", merge: "merge", empty: nothing,
      blank: () => ({
        startDate: "", totalWeeks: 20, items: [], tableName: "", grade: "", gradeYear: 0,
        periodsPerDay: 12, skipHolidays: false,
      }),
    },
    {
      name: "pomodoro", shape: "value", merge: "merge", empty: nothing,
      blank: () => ({
        sessions: [], focusMin: 25, shortBreakMin: 5, longBreakMin: 15, roundsPerLong: 4, focusPresets: [15, 25, 45, 60],
      }),
    },
    { name: "birthdays", shape: "list", merge: "merge", empty: list },
    { name: "trash", shape: "list", merge: "merge", empty: list, max: 500, maxAgeMs: 30 * DAY_MS },
  ].map((f) => Object.freeze(f)));

  const NAMES = Object.freeze(FIELDS.map((f) => f.name));
  const BY_NAME = new Map(FIELDS.map((f) => [f.name, f]));

  /** The description of a field, or null for a name that is not synced. */
  function get(name) {
    return BY_NAME.get(name) || null;
  }

  /** A fresh copy of the value a missing or null field reads as (undefined for unknown names). */
  function defaultOf(name) {
    const f = BY_NAME.get(name);
    return f ? f.empty() : undefined;
  }

  /** A fresh copy of the record a field's writers start from: its blank record, else its default. */
  function blankOf(name) {
    const f = BY_NAME.get(name);
    if (!f) return undefined;
    return f.blank ? f.blank() : f.empty();
  }

  /** A document holding every field at its default. */
  function defaults() {
    const out = {};
    for (const f of FIELDS) out[f.name] = f.empty();
    return out;
  }

  window.QM_FIELDS = {
    FIELDS,
    NAMES,
    get,
    has: (name) => BY_NAME.has(name),
    defaultOf,
    blankOf,
    defaults,
    isMerged: (name) => !!BY_NAME.get(name) && BY_NAME.get(name).merge === "merge",
    /** The most entries a newest-first list keeps, or Infinity. */
    maxOf: (name) => (BY_NAME.get(name) && BY_NAME.get(name).max) || Infinity,
  };
})();
