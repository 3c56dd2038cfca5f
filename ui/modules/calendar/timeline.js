/* Markup of the time-axis views (day, three-day, week): the mini month beside a canvas of column
 * heads, an hour ruler with its marks, one column per day with the task blocks, the empty-day
 * hint and the current-time line. The geometry comes from QM_CAL_AXIS. */
(function () {
  "use strict";

  const U = () => window.QM_UI;
  const html = (...a) => window.QM_UI.html(...a);
  const A = () => window.QM_CAL_AXIS;

  function miniMonth(o) {
    const P = window.QM_CAL_PERIODS;
    return window.QM_PICKERS.monthGrid(U().parseDate(o.miniMonth), {
      chosen: U().fmtDate(o.selected),
      badge: (d) => P.badge(d, o.prefs.showLunar),
      today: o.prefs.highlightToday,
    });
  }

  function head(d, o) {
    const badge = window.QM_CAL_PERIODS.badge(d.date, o.prefs.showLunar);
    const isSelected = d.key === o.selectedKey;
    const cls = ["cal-colhead"];
    if (o.prefs.highlightToday && d.key === o.today) cls.push("today");
    if (isSelected) cls.push("sel");
    return html`<button type="button" class="${cls.join(" ")}" data-day="${d.key}" data-focus="head-${d.key}" aria-pressed="${String(isSelected)}"
      aria-label="${d.key} ${U().weekdayFull(d.date)} ${badge.text}">
      <span class="cal-colhead-date">${d.key.slice(5).replace("-", "/")}</span>
      <span class="cal-colhead-badge ${badge.level}${badge.highlight ? " hl" : ""}">${badge.text}</span>
    </button>`;
  }

  function block(entry, o) {
    const box = A().block(entry, o.prefs);
    if (!box) return "";
    const p = window.QM_CAL_MONTH.paint(entry, o.prefs);
    const tip = entry.time + " " + entry.title;
    const dot = entry.done ? "" : html`<span class="cal-dot" aria-hidden="true"></span>`;
    return html`<button type="button" class="cal-block${p.cls}${p.style ? " tagged" : ""}" data-id="${entry.id}" data-focus="block-${entry.id}"
      style="top:${box.top}px;height:${box.height}px;${p.style}" title="${tip}" aria-label="${tip}${entry.done ? "，已完成" : ""}">
      <span class="cal-block-title">${entry.title}</span>${dot}</button>`;
  }

  function column(d, o) {
    const empty = o.view === "day" && !A().hasTimed(d.items);
    return html`<div class="cal-col" data-col="${d.key}">${d.items.map((e) => block(e, o))}${empty
      ? html`<div class="cal-empty">这一天还没有安排</div>` : ""}</div>`;
  }

  function ruler(rows) {
    return html`<div class="cal-ruler" aria-hidden="true">${rows.map((r) => html`<div class="cal-hour"><span
      class="cal-hour-label">${r.label}</span>${r.marks.map((m) => html`<span class="cal-hour-mark">${m}</span>`)}</div>`)}</div>`;
  }

  /** The time-axis view for { view, selected (Date), miniMonth ("YYYY-MM-01"), prefs, itemsOf(day),
   * today ("YYYY-MM-DD"), now (Date) }. */
  function markup(o) {
    const c = { ...o, selectedKey: U().fmtDate(o.selected) };
    const days = window.QM_CAL_PERIODS.visibleDays(o.view, o.selected).map((date) => {
      const key = U().fmtDate(date);
      return { date, key, items: o.itemsOf(key) };
    });
    const axis = A();
    const rows = axis.hourRows(days.flatMap((d) => d.items), o.prefs);
    const columns = html`grid-template-columns:${axis.RULER_PX}px repeat(${days.length}, minmax(${axis.MIN_COLUMN_PX}px, 1fr));`;
    const height = (o.prefs.hourEnd - o.prefs.hourStart) * axis.HOUR_PX;
    const nowTop = axis.nowLineTop(days.map((d) => d.date), o.now, o.prefs);
    return html`<div class="cal-axis-view">
      <aside class="cal-mini" aria-label="月历">${miniMonth(o)}</aside>
      <div class="cal-canvas">
        <div class="cal-heads" style="${columns}"><div class="cal-corner"></div>${days.map((d) => head(d, c))}</div>
        <div class="cal-grid" style="${columns}height:${height}px;">
          ${ruler(rows)}
          ${days.map((d) => column(d, c))}
          ${nowTop === null ? "" : html`<div class="cal-now" style="top:${nowTop}px;" aria-hidden="true"></div>`}
        </div>
      </div>
    </div>`;
  }

  window.QM_CAL_TIMELINE = Object.freeze({ markup });
})();
