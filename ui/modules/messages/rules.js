/* Rules of the message center: official notices as the server sends them, the two reminders
 * computed from the synced data (overdue schedule entries, today's check-ins), the read set kept
 * on this device, the three tabs and where a message leads. No DOM, no requests. */
(function () {
  "use strict";

  const READ_KEY = "qimu_read_messages";
  const MAX_LINES = 20;
  const TABS = Object.freeze([
    { key: "pending", label: "待处理消息", empty: "暂无待处理消息" },
    { key: "unread", label: "未读消息", empty: "暂无未读消息" },
    { key: "read", label: "已读消息", empty: "暂无已读消息" },
  ]);
  const SENDERS = { system: "栖木官方客服", schedule: "通知中心", habit: "打卡助手" };
  const DAY_MS = 86400000;

  const { isObj } = window.QM_VALUES;
  const str = (v) => (typeof v === "string" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : "");

  /** The read set from its stored text: only strings; anything unreadable is nothing read. */
  function readSet(raw) {
    try {
      const list = JSON.parse(raw);
      return new Set(Array.isArray(list) ? list.filter((x) => typeof x === "string") : []);
    } catch (_) {
      return new Set();
    }
  }

  /** A notice's time stamp in epoch ms; now when it has none that can be read. */
  function noticeTime(v, now) {
    if (typeof v === "number") return Number.isFinite(v) && v > 0 ? v : now;
    if (typeof v !== "string") return now;
    const t = v.trim();
    if (!t) return now;
    if (/^\d+$/.test(t)) return t.length <= 10 ? Number(t) * 1000 : Number(t);
    const ms = Date.parse(t.replace(" ", "T"));
    return Number.isFinite(ms) ? ms : now;
  }

  /** `GET /notify/list` → messages; items without an id are dropped. */
  function notices(answer, now) {
    if (!isObj(answer) || !Array.isArray(answer.items)) return [];
    return answer.items.filter((it) => isObj(it) && str(it.id)).map((it) => ({
      id: str(it.id),
      type: it.type === "schedule" || it.type === "habit" ? it.type : "system",
      title: str(it.title),
      summary: str(it.summary),
      content: Array.isArray(it.content) ? it.content.filter((l) => typeof l === "string" && l.trim()) : [],
      timestamp: noticeTime(it.timestamp, now),
      route: str(it.route),
    }));
  }

  /** Whole days from day d to today, between local midnights, as 今日 / 昨日 / 前日 / MM-DD / YYYY-MM-DD. */
  function relativeDay(d, now, U) {
    const days = Math.round((U.dateOnly(new Date(now)) - U.dateOnly(d)) / DAY_MS);
    if (days === 0) return "今日";
    if (days === 1) return "昨日";
    if (days === 2) return "前日";
    const day = U.fmtDate(d);
    return d.getFullYear() === new Date(now).getFullYear() ? day.slice(5) : day;
  }

  /** The overdue schedule reminder, or null. */
  function scheduleReminder(todos, now, U) {
    const today = U.fmtDate(new Date(now));
    const todayStart = U.dateOnly(new Date(now)).getTime();
    const overdue = [];
    for (const t of Array.isArray(todos) ? todos : []) {
      if (!isObj(t) || !str(t.id) || t.done === true) continue;
      const day = typeof t.date === "string" ? U.parseDate(t.date) : null;
      if (!day) continue;
      const clock = typeof t.time === "string" && t.time ? U.parseClock(t.time) : null;
      const due = clock ? new Date(day.getFullYear(), day.getMonth(), day.getDate(), clock.h, clock.m).getTime() : null;
      if (due !== null ? due < now : day.getTime() < todayStart) {
        overdue.push({ t, day, due, created: typeof t.created === "number" ? t.created : 0 });
      }
    }
    if (!overdue.length) return null;
    overdue.sort((a, b) => {
      if ((a.due === null) !== (b.due === null)) return a.due === null ? 1 : -1;
      if (a.due !== null && a.due !== b.due) return a.due - b.due;
      return a.created - b.created;
    });
    const shown = overdue.slice(0, MAX_LINES);
    return {
      id: "local-schedule-" + today,
      type: "schedule",
      title: "日程提醒",
      summary: "往日预期的日程还有 " + overdue.length + " 个没完成",
      content: shown.map((o) => relativeDay(o.due !== null ? new Date(o.due) : o.day, now, U) + " " + str(o.t.title).trim()),
      timestamp: Math.max(...shown.map((o) => (o.due !== null ? o.due : o.created))),
      route: "",
    };
  }

  /** Today's check-in reminder, or null without goals. */
  function habitReminder(goals, now, U) {
    const today = U.fmtDate(new Date(now));
    const list = (Array.isArray(goals) ? goals : []).filter((g) => isObj(g) && str(g.id));
    if (!list.length) return null;
    const done = (g) => Array.isArray(g.checkins) && g.checkins.includes(today);
    const left = list.filter((g) => !done(g)).length;
    return {
      id: "local-habit-" + today,
      type: "habit",
      title: "今日打卡",
      summary: left ? "今天还有 " + left + " 个打卡没完成，加油" : "今天的打卡都完成啦，明天继续",
      content: list.slice(0, MAX_LINES).map((g) => (done(g) ? "已完成" : "未完成") + " · " + (str(g.name).trim() || "打卡目标")),
      timestamp: now,
      route: "",
    };
  }

  /** The messages of a tab, newest first, each with isRead. `openId` stays in `unread` while open. */
  function tabList(all, tab, read, openId) {
    const list = all.map((m) => ({ ...m, isRead: read.has(m.id) })).sort((a, b) => b.timestamp - a.timestamp);
    if (tab === "pending") return list.filter((m) => m.type === "schedule" || m.type === "habit");
    if (tab === "unread") return list.filter((m) => !m.isRead || m.id === openId);
    return list.filter((m) => m.isRead);
  }

  /**
   * Where a message leads: { id, name } of a module, or null. The route words are the modules'
   * own (their manifests); a schedule message leads where the word "calendar" does.
   */
  function target(m) {
    const route = m.type === "schedule" ? "calendar" : str(m.route).toLowerCase();
    const hit = window.QM_REGISTRY.routes().find((r) => route.includes(r.word));
    return hit ? { id: hit.id, name: hit.name } : null;
  }

  const sender = (type) => SENDERS[type] || "消息";

  window.QM_MESSAGES_RULES = {
    READ_KEY, TABS, MAX_LINES, readSet, noticeTime, notices, relativeDay, scheduleReminder, habitReminder,
    tabList, target, sender,
  };
})();
