(function () {
  "use strict";
  // The pomodoro statistics without a page: the four ranges (their start, buckets and labels),
  // moving a range back and forth, and the focus sessions per bucket. Which sessions are focus
  // sessions, the metrics and the minute format are QM_FOCUS's, shared with the dashboard; what
  // is the pomodoro's own is its ranges of fixed-length buckets, the current focus length as the
  // completion mark and its card texts.

  const F = () => window.QM_FOCUS;
  const HOUR = 3600000;
  const RANGES = Object.freeze(["日", "三日", "周", "月"]);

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

  /**
   * The focus sessions this view reads, as QM_FOCUS gives them ({ id, at, min }): the pomodoro
   * reads only sessions that carry an id.
   */
  function focusSessionsOf(pomodoro) {
    return F().focusSessions(pomodoro).filter((s) => s.id);
  }

  /** The bucket of a session: fixed-length buckets from the range's start; -1 outside the range. */
  function bucketOf(r, session) {
    const i = Math.floor((session.at - r.start) / r.bucket);
    return i >= 0 && i < r.count ? i : -1;
  }

  /** Per bucket: the number of focus sessions and their minutes. */
  function buckets(r, inRange) {
    const out = Array.from({ length: r.count }, () => ({ n: 0, min: 0 }));
    for (const s of inRange) {
      const b = out[bucketOf(r, s)];
      b.n += 1;
      b.min += s.min;
    }
    return out;
  }

  /** The six metric cards, in this view's own words, over the focus metrics of QM_FOCUS. */
  function cards(m) {
    return [
      { label: "番茄数", desc: "这一档完成的番茄总数量", value: String(m.count) },
      { label: "专注时长", desc: "番茄钟记录的总时长", value: F().fmtMinutes(m.minutes) },
      { label: "番茄完成率", desc: "达到设定时长的番茄 / 总番茄数", value: `${m.completeRate}%` },
      { label: "番茄专注率", desc: "一次都没暂停过的番茄 / 总番茄数", value: `${m.focusRate}%` },
      { label: "平均暂停次数", desc: "平均每个番茄暂停的次数", value: String(m.avgPauses) },
      { label: "平均暂停时长", desc: "平均每个番茄暂停了多久", value: F().fmtMinutes(m.avgPauseMin) },
    ];
  }

  /**
   * Everything the statistics view shows for a range kind anchored on a day, from the synced
   * `pomodoro` value, this machine's pause records and the current focus length.
   */
  function summary({ pomodoro, local, focusMin, kind, anchor }) {
    const r = range(kind, anchor);
    const inRange = focusSessionsOf(pomodoro).filter((s) => bucketOf(r, s) >= 0);
    const m = F().metrics(inRange, focusMin, local);
    const per = buckets(r, inRange);
    const caption = `${r.labels[0]} – ${r.labels[r.count - 1]}${m.withRecord ? "" : " · 暂无本机暂停记录"}`;
    return { range: r, caption, metrics: cards(m), counts: per.map((b) => b.n), minutes: per.map((b) => b.min) };
  }

  window.QM_POMO_STATS = { RANGES, range, shiftAnchor, focusSessionsOf, bucketOf, summary };
})();
