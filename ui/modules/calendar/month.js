/* Markup of the month view: the weekday header and 42 day cells, each a button with the day
 * number, its Chinese-calendar label, the statutory-holiday mark and up to three task bars. */
(function () {
  "use strict";

  const WEEK_HEAD = ["日", "一", "二", "三", "四", "五", "六"];
  const BARS = 3;

  const U = () => window.QM_UI;
  const html = (...a) => window.QM_UI.html(...a);

  /** Markup of one task, as a month bar or a time-axis block: its look classes and tag colour. */
  function paint(entry, prefs) {
    const look = window.QM_CAL_ITEMS.look(entry, prefs);
    return {
      cls: look.cls ? " " + look.cls : "",
      style: look.color ? html`--tag:${look.color};` : "",
    };
  }

  function bar(entry, prefs) {
    const p = paint(entry, prefs);
    return html`<span class="cal-bar${p.cls}${p.style ? " tagged" : ""}"${p.style ? html` style="${p.style}"` : ""} title="${entry.title}">${entry.title}</span>`;
  }

  function cell(date, c) {
    const ui = U();
    const key = ui.fmtDate(date);
    const items = c.itemsOf(key);
    const label = window.QM_CAL_PERIODS.cellLabel(date, c.prefs.showLunar);
    const mark = ui.restMark(date);
    const isSelected = key === c.selectedKey;
    const cls = ["cal-cell"];
    if (date.getMonth() !== c.month) cls.push("dim");
    if (isSelected) cls.push("sel");
    if (c.prefs.highlightToday && key === c.today) cls.push("today");
    if (date.getDay() === 0 || date.getDay() === 6) cls.push("weekend");
    if (mark) cls.push("marked");
    const tip = key + " " + ui.chineseDayLabel(date);
    const spoken = tip + (mark ? " " + mark : "") + (items.length ? "，" + items.length + " 条日程" : "");
    const more = items.length - BARS;
    return html`<button type="button" class="${cls.join(" ")}" data-day="${key}" data-focus="cell-${key}" title="${tip}" aria-label="${spoken}"
      aria-pressed="${String(isSelected)}" tabindex="${isSelected ? "0" : "-1"}">
      <span class="cal-cell-top"><span class="cal-num">${ui.pad2(date.getDate())}</span><span
        class="cal-sub ${label.level}${label.highlight ? " hl" : ""}">${label.text}</span></span>
      ${mark ? html`<span class="cal-mark ${mark === "班" ? "work" : "rest"}">${mark}</span>` : ""}
      ${items.slice(0, BARS).map((e) => bar(e, c.prefs))}
      ${more > 0 ? html`<span class="cal-more">还有 ${more} 条…</span>` : ""}
    </button>`;
  }

  /** The month view for { selected (Date), prefs, itemsOf(day), today ("YYYY-MM-DD") }. */
  function markup(o) {
    const c = { ...o, selectedKey: U().fmtDate(o.selected), month: o.selected.getMonth() };
    const days = window.QM_CAL_PERIODS.monthGrid(o.selected);
    return html`<div class="cal-month">
      <div class="cal-week-head" aria-hidden="true">${WEEK_HEAD.map((w, i) => html`<span class="${i === 0 || i === 6 ? "weekend" : ""}">${w}</span>`)}</div>
      <div class="cal-cells" role="group" aria-label="${U().fmtDate(o.selected).slice(0, 7)}">${days.map((d) => cell(d, c))}</div>
    </div>`;
  }

  window.QM_CAL_MONTH = Object.freeze({ markup, paint });
})();
