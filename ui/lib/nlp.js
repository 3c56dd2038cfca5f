// QM_NLP: reads one quick-add line ("明天下午3点开会") and finds at most one date phrase and one
// clock-time phrase in it. A pure function of the text and the current moment.
//
// Discipline: ASCII digits only (N = one or two digits, read wherever they stand, so "123天后"
// reads 23); whitespace may separate the parts of a pattern but not the characters of a fixed
// word. Pattern groups are tried in precedence order and each is searched from the start of the
// text; the first match not overlapping a phrase already taken is the one that counts, and if
// its value is invalid that pattern gives nothing and the next one is tried.
(function () {
  "use strict";

  const HOUR = "(\\d{1,2})\\s*[点时時]";
  // Optional minutes after an hour unit: "半" or N with an optional "分".
  const MINUTES = "(?:\\s*(?:(半)|(\\d{1,2})(?:\\s*分)?))?";

  const WEEKDAY = { 一: 1, 二: 2, 三: 3, 四: 4, 五: 5, 六: 6, 日: 7, 天: 7 };

  // Date patterns in precedence order; each gives the date or null (the next one is tried).
  const DATE_PATTERNS = [
    [/大后天/g, (m, today) => addDays(today, 3)],
    [/后天/g, (m, today) => addDays(today, 2)],
    [/明[天日]/g, (m, today) => addDays(today, 1)],
    [/今[天日]/g, (m, today) => today],
    [/(\d{1,2})\s*天后/g, (m, today) => addDays(today, +m[1])],
    [/(\d{1,2})\s*月\s*(\d{1,2})\s*[日号]/g, (m, today) => monthDay(today, +m[1], +m[2])],
    [/(下\s*)?(?:周|星期|礼拜)\s*([一二三四五六日天])/g, (m, today) => {
      const now = today.getDay() || 7;
      let ahead = WEEKDAY[m[2]] - now;
      if (ahead <= 0) ahead += 7;
      return addDays(today, ahead + (m[1] ? 7 : 0));
    }],
  ];

  // Time patterns in precedence order; each gives [hour, minute] before the range check.
  const TIME_PATTERNS = [
    [/(\d{1,2})\s*[:：]\s*(\d{2})/g, (m) => [+m[1], +m[2]]],
    [new RegExp("(?:上午|早上|早晨|凌晨)\\s*" + HOUR + MINUTES, "g"), (m) => {
      const h = +m[1];
      return [h === 12 ? 0 : h, minuteOf(m)];
    }],
    [new RegExp("(?:下午|晚上|傍晚|夜里|夜间)\\s*" + HOUR + MINUTES, "g"), (m) => {
      const h = +m[1];
      return [h < 12 ? h + 12 : h, minuteOf(m)];
    }],
    [new RegExp("(?:中午|正午)(?:\\s*(\\d{1,2}))?(?:\\s*[点时時])?" + MINUTES, "g"), (m) => {
      const h = m[1] === undefined ? 12 : +m[1];
      return [h < 12 ? h + 12 : h, minuteOf(m)];
    }],
    [new RegExp(HOUR + MINUTES, "g"), (m) => [+m[1], minuteOf(m)]],
  ];

  function minuteOf(m) {
    if (m[2]) return 30;
    return m[3] === undefined ? 0 : +m[3];
  }

  function addDays(day, n) {
    return new Date(day.getFullYear(), day.getMonth(), day.getDate() + n);
  }

  // That month and day this year, or next year when it has passed. A day the month does not
  // have (4月31日) is no date at all rather than a carry into the next month.
  function monthDay(today, month, day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return null;
    for (let year = today.getFullYear(); year <= today.getFullYear() + 1; year++) {
      const d = new Date(year, month - 1, day);
      if (d.getMonth() !== month - 1) continue;
      if (d >= today) return d;
    }
    return null;
  }

  const pad2 = (n) => (n < 10 ? "0" : "") + n;
  const fmtDate = (d) => d.getFullYear() + "-" + pad2(d.getMonth() + 1) + "-" + pad2(d.getDate());

  // First match of `re` that does not overlap `taken` ([start, end) spans).
  function firstFree(re, text, taken) {
    re.lastIndex = 0;
    for (let m = re.exec(text); m; m = re.exec(text)) {
      const start = m.index;
      const end = start + m[0].length;
      if (!taken.some(([s, e]) => start < e && s < end)) return m;
      re.lastIndex = start + 1;
    }
    return null;
  }

  // The first pattern (in order) whose first free match gives a value: { value, span } or null.
  function search(patterns, text, taken, read) {
    for (const [re, parse] of patterns) {
      const m = firstFree(re, text, taken);
      if (!m) continue;
      const value = read(parse, m);
      if (value) return { value, span: [m.index, m.index + m[0].length] };
    }
    return null;
  }

  const PUNCTUATION = /[，,。、；;：:!！?？]+/g;
  const LEAD = /^[在于是和跟与的]+/;
  const TRAIL = /[在于是和跟与的]+$/;

  function tidyTitle(text, spans, raw) {
    let title = text;
    for (const [s, e] of [...spans].sort((a, b) => b[0] - a[0])) title = title.slice(0, s) + " " + title.slice(e);
    title = title.replace(PUNCTUATION, " ").replace(/\s+/g, " ").trim();
    title = title.replace(LEAD, "").replace(TRAIL, "").trim();
    return title || raw;
  }

  function asText(value) {
    if (typeof value === "string") return value;
    if (value === null || value === undefined) return "";
    try {
      return String(value);
    } catch (e) {
      return ""; // a value that refuses to become text holds no phrase
    }
  }

  function asMoment(now) {
    const d = now === undefined || now === null ? new Date() : new Date(typeof now === "number" ? now : asTime(now));
    return isNaN(d.getTime()) ? new Date() : d;
  }
  function asTime(now) {
    return now && typeof now.getTime === "function" ? now.getTime() : NaN;
  }

  /**
   * parse(text, now) → { date: "YYYY-MM-DD", time: "HH:mm" or "", title, raw } or null when the
   * text is blank or holds neither a date nor a time phrase.
   */
  function parse(text, now) {
    const raw = asText(text).trim();
    if (!raw) return null;
    const moment = asMoment(now);
    const today = new Date(moment.getFullYear(), moment.getMonth(), moment.getDate());

    const taken = [];
    const date = search(DATE_PATTERNS, raw, taken, (fn, m) => fn(m, today));
    if (date) taken.push(date.span);
    const time = search(TIME_PATTERNS, raw, taken, (fn, m) => {
      const [h, min] = fn(m);
      return h <= 23 && min <= 59 ? [h, min] : null;
    });
    if (!date && !time) return null;
    if (time) taken.push(time.span);

    let day = date && date.value;
    if (!day) {
      const at = new Date(today.getFullYear(), today.getMonth(), today.getDate(), time.value[0], time.value[1], 0);
      day = at > moment ? today : addDays(today, 1);
    }
    return {
      date: fmtDate(day),
      time: time ? pad2(time.value[0]) + ":" + pad2(time.value[1]) : "",
      title: tidyTitle(raw, taken, raw),
      raw,
    };
  }

  window.QM_NLP = Object.freeze({ parse });
})();
