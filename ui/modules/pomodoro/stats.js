(function () {
  "use strict";
  // The pomodoro statistics without a page: the four ranges (their start, buckets and labels),
  // moving a range back and forth, focus sessions per bucket, the six metrics, the minute format
  // and the charts' vertical scale.

  const R = () => window.QM_POMO_RULES;
  const HOUR = 3600000;
  const RANGES = Object.freeze(["日", "三日", "周", "月"]);

  const isObj = (v) => !!v && typeof v === "object" && !Array.isArray(v);
  const pad2 = (n) => String(n).padStart(2, "0");

  function midnight(ms) {
    const d = new Date(ms);
    return new Date(d.getFullYear(), d.getMonth(), d.getDate());
  }

  const daysIn = (year, month) => new Date(year, month + 1, 0).getDate();

  /**
   * range(kind, anchorMs) → { kind, start, bucket, count, labels }: the buckets the range is cut
   * into. "周" is the seven days ending on the anchor day, "三日" the anchor day and the two before.
   */
  function range(kind, anchorMs) {
    const a = midnight(anchorMs);
    const y = a.getFullYear();
    const m = a.getMonth();
    let start;
    let bucket = 24 * HOUR;
    let count;
    let label;
    if (kind === "日") {
      start = a.getTime();
      bucket = 3 * HOUR;
      count = 8;
      label = (d) => pad2(d.getHours()) + ":00";
    } else if (kind === "三日") {
      start = a.getTime() - 48 * HOUR;
      bucket = 8 * HOUR;
      count = 9;
      label = (d) => `${d.getMonth() + 1}.${d.getDate()} ${d.getHours()}h`;
    } else if (kind === "月") {
      start = new Date(y, m, 1).getTime();
      count = daysIn(y, m);
      label = (d) => `${d.getDate()}日`;
    } else {
      kind = "周";
      start = new Date(y, m, a.getDate() - 6).getTime();
      count = 7;
      label = (d) => `${d.getMonth() + 1}.${d.getDate()}`;
    }
    const labels = [];
    for (let i = 0; i < count; i++) labels.push(label(new Date(start + i * bucket)));
    return { kind, start, bucket, count, labels };
  }

  /** The anchor moved by one range: a day, three days, seven days or a calendar month. */
  function shiftAnchor(kind, anchorMs, dir) {
    const a = midnight(anchorMs);
    const y = a.getFullYear();
    const m = a.getMonth();
    const d = a.getDate();
    if (kind === "月") {
      const target = new Date(y, m + dir, 1);
      return new Date(target.getFullYear(), target.getMonth(),
        Math.min(d, daysIn(target.getFullYear(), target.getMonth()))).getTime();
    }
    const step = kind === "日" ? 1 : kind === "三日" ? 3 : 7;
    return new Date(y, m, d + dir * step).getTime();
  }

  /** The bucket of a session, or -1 outside the range. */
  function bucketOf(r, session) {
    const at = R().num(session.at);
    if (!Number.isFinite(at)) return -1;
    const i = Math.floor((at - r.start) / r.bucket);
    return i >= 0 && i < r.count ? i : -1;
  }

  /** The focus sessions that fall inside the range. */
  function focusIn(r, sessions) {
    return sessions.filter((s) => s.type === "focus" && bucketOf(r, s) >= 0);
  }

  /** Per bucket: the number of focus sessions and their minutes. */
  function buckets(r, sessions) {
    const out = Array.from({ length: r.count }, () => ({ n: 0, min: 0 }));
    for (const s of focusIn(r, sessions)) {
      const b = out[bucketOf(r, s)];
      b.n += 1;
      b.min += R().minutesOf(s);
    }
    return out;
  }

  const localOf = (local, s) => (isObj(local) ? R().pauseRecord(local[s.id]) : null);

  function caption(r, inRange, local) {
    const text = `${r.labels[0]} – ${r.labels[r.count - 1]}`;
    return inRange.some((s) => localOf(local, s)) ? text : text + " · 暂无本机暂停记录";
  }

  /** "45m", "1h", "2h5m". */
  function fmtMinutes(min) {
    const m = Math.max(0, Math.round(Number(min) || 0));
    if (m < 60) return m + "m";
    const rest = m % 60;
    return Math.floor(m / 60) + "h" + (rest ? rest + "m" : "");
  }

  const percent = (part, whole) => (whole > 0 ? Math.round((part / whole) * 100) + "%" : "0%");

  /** The six metric cards over the focus sessions of a range. */
  function metrics(inRange, local, focusMin) {
    const n = inRange.length;
    const minutes = inRange.map((s) => R().minutesOf(s));
    const recorded = inRange.map((s) => localOf(local, s)).filter(Boolean);
    const mean = (list) => list.reduce((a, b) => a + b, 0) / list.length;
    return [
      { label: "番茄数", desc: "这一档完成的番茄总数量", value: String(n) },
      { label: "专注时长", desc: "番茄钟记录的总时长", value: fmtMinutes(minutes.reduce((a, b) => a + b, 0)) },
      { label: "番茄完成率", desc: "达到设定时长的番茄 / 总番茄数", value: percent(minutes.filter((m) => m >= focusMin).length, n) },
      {
        label: "番茄专注率", desc: "一次都没暂停过的番茄 / 总番茄数",
        value: recorded.length ? percent(recorded.filter((r) => r.pauseCount === 0).length, n) : "0%",
      },
      {
        label: "平均暂停次数", desc: "平均每个番茄暂停的次数",
        value: recorded.length ? String(Math.round(mean(recorded.map((r) => r.pauseCount)))) : "0",
      },
      {
        label: "平均暂停时长", desc: "平均每个番茄暂停了多久",
        value: fmtMinutes(recorded.length ? Math.round(mean(recorded.map((r) => r.pauseMs)) / 60000) : 0),
      },
    ];
  }

  /** The vertical axis of a chart: three equal steps of 1, 2 or 5 times a power of ten. */
  function scale(largest) {
    const v = Math.max(Math.max(Number(largest) || 0, 1) / 3, 1);
    const p = 10 ** Math.floor(Math.log10(v));
    const step = [p, 2 * p, 5 * p, 10 * p].find((s) => s >= v);
    return { step, top: 3 * step, ticks: [0, step, 2 * step, 3 * step] };
  }

  /** Everything the statistics view shows for a range kind anchored on a day. */
  function summary({ sessions, local, focusMin, kind, anchor }) {
    const r = range(kind, anchor);
    const inRange = focusIn(r, sessions);
    const per = buckets(r, sessions);
    return {
      range: r,
      caption: caption(r, inRange, local),
      metrics: metrics(inRange, local, focusMin),
      counts: per.map((b) => b.n),
      minutes: per.map((b) => b.min),
    };
  }

  window.QM_POMO_STATS = {
    RANGES, range, shiftAnchor, bucketOf, focusIn, buckets, caption, metrics, fmtMinutes, scale, summary,
  };
})();
