/* Check-in goals: the rules behind the cards, without a page. Goals arrive from every client of
 * the account, so everything here reads them defensively: a `checkins` that is not a list, days
 * that do not parse or a `target` given as text must give a sane card, never an exception. */
(function () {
  "use strict";

  // The built-in icon catalogue, also used whenever the server's one is missing or empty.
  const FALLBACK_ICONS = Object.freeze([
    { emoji: "🔥", name: "坚持" },
    { emoji: "💧", name: "喝水" },
    { emoji: "🏃", name: "运动" },
    { emoji: "📖", name: "阅读" },
    { emoji: "💪", name: "健身" },
    { emoji: "🧘", name: "冥想" },
    { emoji: "✍️", name: "写作" },
    { emoji: "🌅", name: "早起" },
  ].map((icon) => Object.freeze({ ...icon, image: "" })));

  const TARGET = Object.freeze({ min: 7, max: 100, initial: 30 });
  const NAME_MAX = 30;
  const NOTE_MAX = 500;

  const DAY_RE = /^(\d{4})-(\d{2})-(\d{2})$/;
  const { isObj } = window.QM_VALUES;
  const text = (v) => (typeof v === "string" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : "");

  /** Whether `s` is an existing calendar day written "YYYY-MM-DD" (no Date needed: this runs for
   *  every check-in of every goal on each draw). */
  function isDay(s) {
    if (typeof s !== "string") return false;
    const m = DAY_RE.exec(s);
    if (!m) return false;
    const y = Number(m[1]);
    const mo = Number(m[2]);
    const d = Number(m[3]);
    if (mo < 1 || mo > 12 || d < 1) return false;
    const leap = (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
    const len = mo === 2 ? (leap ? 29 : 28) : [4, 6, 9, 11].includes(mo) ? 30 : 31;
    return d <= len;
  }

  /** The calendar day before a "YYYY-MM-DD" day (calendar arithmetic, so a 23-hour day across a
   *  daylight-saving change still steps exactly one day). */
  function dayBefore(day) {
    const d = window.QM_UI.parseDate(day);
    if (!d) return "";
    d.setDate(d.getDate() - 1);
    return window.QM_UI.fmtDate(d);
  }

  /** The well-formed days of a goal's `checkins`, duplicates kept; anything else reads as none. */
  function checkinDays(goal) {
    const list = isObj(goal) && Array.isArray(goal.checkins) ? goal.checkins : [];
    return list.filter(isDay);
  }

  /** Consecutive days checked in, ending today or yesterday; 0 when neither is checked in.
   *  Days after today (a device with a wrong clock) and malformed entries never end a streak. */
  function streak(goal, today) {
    return streakOf(new Set(checkinDays(goal)), today);
  }

  function streakOf(days, today) {
    let day = days.has(today) ? today : dayBefore(today);
    let n = 0;
    while (day && days.has(day)) {
      n++;
      day = dayBefore(day);
    }
    return n;
  }

  /** The goal's target as a whole number of days; 0 when it is missing, not a number or negative
   *  (another client may store "30" as text: that still reads as 30). */
  function target(goal) {
    const raw = isObj(goal) ? goal.target : undefined;
    const n = typeof raw === "string" && raw.trim() !== "" ? Number(raw) : raw;
    return typeof n === "number" && Number.isFinite(n) && n > 0 ? Math.round(n) : 0;
  }

  /** Progress toward the target: every check-in entry counts, duplicates too. */
  function progress(goal) {
    return progressOf(checkinDays(goal).length, goal);
  }

  function progressOf(total, goal) {
    const goalTarget = target(goal);
    const fill = goalTarget > 0 ? Math.min(1, total / goalTarget) : 0;
    return { total, target: goalTarget, percent: Math.round(fill * 100), label: `${total} / ${goalTarget} 天` };
  }

  const isCheckedIn = (goal, today) => checkinDays(goal).includes(today);

  /** One card's worth of a stored goal, or null for a goal that cannot be addressed (no id). */
  function card(goal, today) {
    if (!isObj(goal) || (typeof goal.id !== "string" && typeof goal.id !== "number") || goal.id === "") return null;
    const list = checkinDays(goal);
    const days = new Set(list);
    return Object.freeze({
      id: goal.id,
      name: text(goal.name).trim() || "(未命名目标)",
      emoji: text(goal.emoji) || "🔥",
      checked: days.has(today),
      streak: streakOf(days, today),
      progress: Object.freeze(progressOf(list.length, goal)),
    });
  }

  // Stored goals are never changed in place (every action writes a copy), so a card computed for
  // a goal object stays right for that object until the day changes. A redraw after one check-in
  // then only recomputes the goal that changed.
  const cardCache = new WeakMap();

  function cachedCard(goal, today) {
    if (!isObj(goal)) return null;
    const hit = cardCache.get(goal);
    if (hit && hit.today === today) return hit.card;
    const fresh = card(goal, today);
    cardCache.set(goal, { today, card: fresh });
    return fresh;
  }

  /** The cards of the stored `goals` field in stored order (goals without an id are skipped). */
  function cards(goals, today) {
    return (Array.isArray(goals) ? goals : []).map((g) => cachedCard(g, today)).filter(Boolean);
  }

  function subtitle(list) {
    if (!list.length) return "立一个目标，每天打卡积累";
    const done = list.filter((c) => c.checked).length;
    return `今日已打卡 ${done} / ${list.length} 个目标`;
  }

  /** The note and photo stored for one day, as strings ("" when there is none). */
  function logFor(goal, day) {
    const logs = isObj(goal) && Array.isArray(goal.checkinLogs) ? goal.checkinLogs : [];
    const log = logs.find((l) => isObj(l) && l.date === day);
    return { note: log ? text(log.note) : "", image: log ? text(log.image) : "" };
  }

  /** What the success dialog writes on "完成": null when neither the note nor the photo changed,
   *  else the arguments for the log action, null standing for "leave that part as it is". */
  function logPatch(initial, current) {
    const note = String(current.note || "").trim();
    const noteChanged = note !== String(initial.note || "").trim();
    const imageChanged = String(current.image || "") !== String(initial.image || "");
    if (!noteChanged && !imageChanged) return null;
    return { note: noteChanged ? note : null, image: imageChanged ? String(current.image || "") : null };
  }

  /** A catalogue answer of the server as icon entries; null unless it holds at least one usable
   *  entry (an emoji to store), so that the built-in catalogue takes over. */
  function catalogFrom(answer) {
    if (!isObj(answer) || answer.ok !== true || !Array.isArray(answer.icons)) return null;
    const icons = answer.icons
      .filter((i) => isObj(i) && typeof i.emoji === "string" && i.emoji.trim() !== "")
      .map((i) => ({ emoji: i.emoji, name: text(i.name), image: text(i.image).trim() }));
    return icons.length ? icons : null;
  }

  /** The arguments of a new goal, or the toast that keeps the dialog open. */
  function newGoal(name, emoji, days) {
    const trimmed = String(name || "").trim();
    if (!trimmed) return { error: "先填目标名称" };
    const n = Math.round(Number(days));
    const bounded = Number.isFinite(n) ? Math.min(TARGET.max, Math.max(TARGET.min, n)) : TARGET.initial;
    return { patch: { name: trimmed.slice(0, NAME_MAX), emoji: String(emoji || FALLBACK_ICONS[0].emoji), target: bounded } };
  }

  /** "打卡日期：" text of a day: "YYYY年MM月DD日". */
  function dayTitle(day) {
    const m = DAY_RE.exec(String(day || ""));
    return m ? `${m[1]}年${m[2]}月${m[3]}日` : "";
  }

  window.QM_CHECKIN_RULES = Object.freeze({
    FALLBACK_ICONS, TARGET, NAME_MAX, NOTE_MAX,
    isDay, dayBefore, streak, streakOf, target, progress, isCheckedIn, card, cards, subtitle,
    logFor, logPatch, catalogFrom, newGoal, dayTitle,
  });
})();
