(function () {
  "use strict";
  // The matrix's preferences, kept on this device under qimu_quadrant_prefs: one JSON object laid
  // over the defaults. A stored value that cannot mean anything (a range that is not offered, a
  // threshold that is not a number) falls back to its default; a threshold that is a number but
  // not one of the offered choices is kept and still works in the rules.

  const KEY = "qimu_quadrant_prefs";
  const RANGES = Object.freeze(["全部", "今天", "未来3天", "未来7天", "本周", "本月", "未来30天", "今年"]);
  const SMART_TODAY = Object.freeze([1, 2, 3, 6, 12]);
  const SMART_OTHER = Object.freeze(["今天", "明天", "本周"]);
  const DEFAULTS = Object.freeze({
    range: "全部",
    showDone: false,
    dir: "",
    taskFilter: "all",
    smartToday: 3,
    smartOther: "今天",
  });

  const { isObj } = window.QM_VALUES;

  /** A preference record from anything: the stored object laid over the defaults, each field
   * made usable. */
  function normalize(raw) {
    const p = Object.assign({}, DEFAULTS, isObj(raw) ? raw : {});
    const t = p.smartToday;
    const hours = typeof t === "number" || (typeof t === "string" && t.trim()) ? Number(t) : NaN;
    return {
      range: RANGES.includes(p.range) ? p.range : DEFAULTS.range,
      showDone: p.showDone === true,
      dir: typeof p.dir === "string" ? p.dir.trim() : "",
      taskFilter: p.taskFilter === "mine" ? "mine" : "all",
      smartToday: Number.isFinite(hours) && hours >= 0 ? hours : DEFAULTS.smartToday,
      smartOther: typeof p.smartOther === "string" ? p.smartOther : DEFAULTS.smartOther,
    };
  }

  function load() {
    return normalize(window.QM_LOCAL.json(KEY));
  }

  function save(prefs) {
    window.QM_LOCAL.setJson(KEY, normalize(prefs), "matrix");
  }

  window.QM_MATRIX_PREFS = { KEY, RANGES, SMART_TODAY, SMART_OTHER, DEFAULTS, normalize, load, save };
})();
