/* The recycle bin's view rules: the tabs and their counts, what each tab lists and in which
 * order, the texts of rows and cards, and the wording of the confirmations. The kinds, their names
 * and their tab order are the modules' own (their manifests); restoring, purging and the 30-day
 * expiry belong to the write actions. */
(function () {
  "use strict";

  const ALL = "all";
  const UNTITLED = "(无标题)";

  const { isObj } = window.QM_VALUES;
  const present = (v) => v !== undefined && v !== null && v !== "";
  const nonEmpty = (v) => (typeof v === "string" && v !== "" ? v : "");
  /** The kinds the bin lists, in tab order: { kind, label, card }. */
  const kinds = () => window.QM_REGISTRY.binKinds();
  const kindInfo = (kind) => kinds().find((k) => k.kind === kind) || null;
  const payloadOf = (e) => (isObj(e.payload) ? e.payload : {});
  const deletedAt = (e) => (typeof e.deletedAt === "number" && e.deletedAt > 0 ? e.deletedAt : 0);

  /** The entries that can be addressed (those with an id). */
  function entries(trash) {
    return Array.isArray(trash) ? trash.filter((e) => isObj(e) && present(e.id)) : [];
  }

  /** "全部" with every entry's count (other kinds included), then each kind that has entries. */
  function tabs(trash) {
    const list = entries(trash);
    const counts = new Map();
    for (const e of list) counts.set(e.kind, (counts.get(e.kind) || 0) + 1);
    return [
      { id: ALL, name: "全部", count: list.length },
      ...kinds().filter((k) => counts.get(k.kind)).map((k) => ({ id: k.kind, name: k.label, count: counts.get(k.kind) })),
    ];
  }

  /** The selected tab, or "全部" once its kind has no entries left. */
  function selectedTab(trash, tab) {
    return tab !== ALL && tabs(trash).some((t) => t.id === tab) ? tab : ALL;
  }

  /** What a tab lists: its kind ("全部": every kind of the table), newest deletion first, undated last. */
  function listed(trash, tab) {
    const keep = tab === ALL ? (e) => kindInfo(e.kind) !== null : (e) => e.kind === tab;
    return entries(trash)
      .filter(keep)
      .map((e, i) => ({ e, i, at: deletedAt(e) }))
      .sort((a, b) => (b.at || -Infinity) - (a.at || -Infinity) || a.i - b.i)
      .map((x) => x.e);
  }

  function rowTitle(e) {
    return nonEmpty(e.title) || nonEmpty(payloadOf(e).title) || UNTITLED;
  }

  function cardTitle(e) {
    const p = payloadOf(e);
    return nonEmpty(e.title) || nonEmpty(p.title) || nonEmpty(p.text) || UNTITLED;
  }

  /** A note's body (or a quote's text) on one line; "" when there is nothing to show. */
  function summary(e) {
    const p = payloadOf(e);
    const source = typeof p.body === "string" ? p.body : typeof p.text === "string" ? p.text : "";
    return source.replace(/\s+/g, " ").trim();
  }

  function deletedLabel(e, fmtDate) {
    const at = deletedAt(e);
    return "删除时间 " + (at ? fmtDate(at) : "--");
  }

  /** A task's badge tells whether it was done; other kinds show their name. */
  function badge(e) {
    if (e.kind === "todo") return payloadOf(e).done === true ? { text: "已完成", warn: false } : { text: "未完成", warn: true };
    const k = kindInfo(e.kind);
    return { text: k ? k.label : "", warn: false };
  }

  /** An entry's view model: row or card, with every text it shows. */
  function view(e, fmtDate) {
    const k = kindInfo(e.kind);
    const card = Boolean(k && k.card);
    return {
      id: e.id,
      kind: e.kind,
      card,
      title: card ? cardTitle(e) : rowTitle(e),
      summary: card ? summary(e) : "",
      deleted: deletedLabel(e, fmtDate),
      badge: badge(e),
    };
  }

  function emptyText(tab) {
    const k = kindInfo(tab);
    return {
      title: tab === ALL || !k ? "回收站是空的" : "回收站里没有" + k.label,
      subtitle: "删除的内容会按类型保留 30 天，期间可以随时恢复",
    };
  }

  function purgePrompt(e) {
    return { title: "彻底删除", body: "「" + (nonEmpty(e.title) || UNTITLED) + "」将无法再恢复。", okLabel: "删除", danger: true };
  }

  function clearPrompt(tab, n) {
    const all = tab === ALL;
    const k = kindInfo(tab);
    return {
      title: "清空" + (all || !k ? "回收站" : k.label),
      body: "这" + (all ? "批" : "一栏") + " " + n + " 条会被永久删除，无法恢复。",
      okLabel: "清空",
      danger: true,
    };
  }

  /** The kinds "清空" removes: every kind of the table for "全部", never kinds outside it. */
  function kindsToEmpty(tab) {
    return tab === ALL ? kinds().map((k) => k.kind) : [tab];
  }

  window.QM_TRASH_RULES = {
    kinds, ALL, entries, tabs, selectedTab, listed, rowTitle, cardTitle, summary, badge, view,
    emptyText, purgePrompt, clearPrompt, kindsToEmpty,
  };
})();
