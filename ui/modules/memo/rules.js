(function () {
  "use strict";
  // The notes' rules, without drawing: synced notes read safely whatever another client wrote,
  // the visible list (category, keyword, pinned first, sort order), the time labels, the
  // Markdown export and the friend lookup of the sharing dialog.

  const UNTITLED = "(无标题)";
  const ALL = "all";
  const SORTS = Object.freeze([
    ["updated", "最近更新在前"],
    ["created", "最近创建在前"],
    ["title", "按标题排序"],
  ]);
  const EXCERPT_SOURCE = 400; // a card shows two lines: a long body is cut before it is folded

  const str = (v) => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));
  const num = (v) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : 0);
  const { isObj } = window.QM_VALUES;

  // Records are replaced, never changed, by the store: what is derived from one is kept per record.
  const normalised = new WeakMap();

  /** A synced note as this module reads it, or null when it cannot be addressed (no string id).
   * Titles and bodies of another type read as text, times that are not positive numbers as 0. */
  function note(m) {
    if (!isObj(m) || typeof m.id !== "string" || !m.id) return null;
    let n = normalised.get(m);
    if (!n) {
      n = {
        id: m.id, title: str(m.title), body: str(m.body),
        created: num(m.created), updated: num(m.updated), pinned: !!m.pinned,
        lower: null, // lower-cased title and body, made on the first search
      };
      normalised.set(m, n);
    }
    return n;
  }

  /** The addressable notes of a `memos` value, in stored order. */
  function notes(list) {
    const out = [];
    if (!Array.isArray(list)) return out;
    for (const m of list) {
      const n = note(m);
      if (n) out.push(n);
    }
    return out;
  }

  /** Last-touched time: `updated` when set, else `created`, else 0. */
  function touched(n) {
    return n.updated || n.created || 0;
  }

  let collator = null;
  function byTitle(a, b) {
    if (!collator) collator = new Intl.Collator("zh-Hans-CN");
    return collator.compare(a.title, b.title);
  }

  const ORDER = {
    updated: (a, b) => touched(b) - touched(a),
    created: (a, b) => b.created - a.created,
    title: byTitle,
  };

  function matches(n, keyword) {
    if (!n.lower) n.lower = (n.title + "\n" + n.body).toLowerCase();
    return n.lower.includes(keyword);
  }

  /**
   * The notes the list shows: those of `cat` (every note for "all"; else those whose category is
   * `cat`, read through `catOf(id)`), holding the trimmed, lower-cased `keyword` in title or
   * body, pinned ones first, then by `sort` ("updated", "created" or "title"); ties keep the
   * stored order.
   */
  function visible(list, { cat = ALL, keyword = "", sort = "updated", catOf = () => "" } = {}) {
    const k = str(keyword).trim().toLowerCase();
    const order = ORDER[sort] || ORDER.updated;
    return notes(list)
      .filter((n) => (cat === ALL || catOf(n.id) === cat) && (!k || matches(n, k)))
      .sort((a, b) => (b.pinned - a.pinned) || order(a, b));
  }

  /** Card time line: "今天 09:05", "昨天 …", "3月5日 …" this year, else "2025-12-31 …". */
  function cardTime(ts, now) {
    if (!ts) return "";
    const ui = window.QM_UI;
    const d = new Date(ts);
    const today = new Date(now === undefined ? Date.now() : now);
    const days = ui.daysBetween(d, today);
    let day;
    if (days === 0) day = "今天";
    else if (days === 1) day = "昨天";
    else if (d.getFullYear() === today.getFullYear()) day = `${d.getMonth() + 1}月${d.getDate()}日`;
    else day = ui.fmtDate(d);
    return day + " " + ui.fmtClock(d);
  }

  /** A time in the details panel and the export: "2026年03月04日 09:05", or "—". */
  function fullTime(ts) {
    const t = num(ts);
    return t ? window.QM_UI.cnDate(t) + " " + window.QM_UI.fmtClock(t) : "—";
  }

  /** The body as a card shows it: whitespace runs folded into single spaces. */
  function excerpt(body) {
    return str(body).slice(0, EXCERPT_SOURCE).replace(/\s+/g, " ").trim();
  }

  const titleOf = (n) => n.title || UNTITLED;

  /** The Markdown text of a note; `catName` is its category's name, or "" for none. */
  function markdown(n, catName) {
    return [
      "# " + titleOf(n),
      "",
      "- 创建：" + fullTime(n.created),
      "- 修改：" + fullTime(n.updated),
      "- 目录：" + (catName || "不选择"),
      "",
      n.body,
    ].join("\n");
  }

  /** "qimu-note-" + the title's first 20 characters (or "untitled") + ".md". Characters that
   * would make the suggested name a path, or that file systems refuse, become "_". */
  function fileName(title) {
    const head = Array.from(str(title)).slice(0, 20).join("") || "untitled";
    return "qimu-note-" + head.replace(/[/\\:*?"<>|\u0000-\u001f\u007f]/g, "_") + ".md";
  }

  // ---- sharing ----

  /** The first friend whose lower-cased name holds `keyword` (already trimmed and lower-cased). */
  function findFriend(friends, keyword) {
    return friends.find((f) => str(f.name).toLowerCase().includes(keyword)) || null;
  }

  /** Collaboration members as stored: each { uid, name, avatar, perm } with perm "member" or
   * "readonly"; anything else is left out. */
  function members(list) {
    if (!Array.isArray(list)) return [];
    return list.filter(isObj).map((m) => ({
      uid: str(m.uid), name: str(m.name), avatar: str(m.avatar), perm: m.perm === "readonly" ? "readonly" : "member",
    }));
  }

  window.QM_MEMO_RULES = {
    UNTITLED, ALL, SORTS,
    note, notes, touched, visible, cardTime, fullTime, excerpt, titleOf, markdown, fileName,
    findFriend, members,
  };
})();
