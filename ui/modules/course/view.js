(function () {
  "use strict";
  // Markup of the timetable: the week bar, the grid of seven days against the period rows with
  // the time axis, the course blocks and, in add mode, a plus button in every free cell.

  const U = () => window.QM_UI;
  const html = (...a) => window.QM_UI.html(...a);
  const G = () => window.QM_COURSE_GRID;
  const DAY_NAMES = ["周一", "周二", "周三", "周四", "周五", "周六", "周日"];

  function weekBar(heading) {
    const ui = U();
    return html`<div class="course-weekbar">
      <button type="button" class="icon-btn" data-c="prev" title="上一周" aria-label="上一周"
        ${heading.prev ? "" : html`disabled`}>${ui.icon("chevronLeft", 16)}</button>
      <button type="button" class="course-week-label" data-c="weeks" aria-haspopup="dialog"
        title="选择周次">${heading.bar}</button>
      <button type="button" class="icon-btn" data-c="next" title="下一周" aria-label="下一周"
        ${heading.next ? "" : html`disabled`}>${ui.icon("chevronRight", 16)}</button>
    </div>`;
  }

  function dayHead(table, date, i, today) {
    const rest = G().skipsDay(table, date);
    const isToday = U().fmtDate(date) === today;
    return html`<div class="course-head${isToday ? " today" : ""}${rest ? " rest" : ""}" style="grid-column:${i + 2}"
      ${isToday ? html`aria-current="date"` : ""}>
      <span class="course-head-day">${DAY_NAMES[i]}</span>
      <span class="course-head-date"${rest ? html` title="节假日，课程不显示"` : ""}>${rest ? "休" : date.getDate()}</span>
    </div>`;
  }

  function axisCell(row) {
    return html`<div class="course-axis" style="grid-row:${row.n + 1}">
      <span class="course-axis-n">${row.n}</span>
      ${row.start ? html`<span class="course-axis-t">${row.start}</span><span class="course-axis-t">${row.end}</span>` : ""}
    </div>`;
  }

  function block(b, i) {
    const { item } = b;
    const color = G().colorOf(item);
    const tip = `${item.name}（${G().periodText(item)}）`;
    return html`<button type="button" class="course-block" data-id="${item.id}"
      style="grid-column:${i + 2};grid-row:${b.first + 1} / ${b.last + 2};--course-c:${color};background:${color}33"
      title="${tip}" aria-label="${tip}${item.room ? ` · ${item.room}` : ""}，周${"一二三四五六日"[i]}">
      <span class="course-block-name">${item.name}</span>
      ${item.room ? html`<span class="course-block-room">${item.room}</span>` : ""}
    </button>`;
  }

  function freeCell(period, i) {
    return html`<button type="button" class="course-add-cell" data-c="add-at" data-weekday="${i + 1}" data-period="${period}"
      style="grid-column:${i + 2};grid-row:${period + 1}" title="在这里添加课程"
      aria-label="添加课程：${DAY_NAMES[i]} 第${period}节">${U().icon("plus", 16)}</button>`;
  }

  /** The whole work area below the title row. */
  function page(model) {
    const { table, heading, lessons, adding, today } = model;
    const rows = table.periodsPerDay;
    const cells = [];
    const blocks = [];
    heading.dates.forEach((date, i) => {
      const dayBlocks = G().dayBlocks(table, date, heading.week);
      blocks.push(dayBlocks.map((b) => block(b, i)));
      if (adding) cells.push(G().freePeriods(dayBlocks, rows).map((p) => freeCell(p, i)));
    });
    const lines = Array.from({ length: rows }, (_, r) =>
      html`<div class="course-line" style="grid-row:${r + 2}" aria-hidden="true"></div>`);
    return html`${weekBar(heading)}
      <div class="course-grid${adding ? " adding" : ""}" style="grid-template-rows:auto repeat(${rows}, minmax(var(--course-row), auto))">
        <div class="course-corner" aria-hidden="true"></div>
        ${heading.dates.map((d, i) => dayHead(table, d, i, today))}
        ${lines}
        ${G().timeAxis(rows, lessons).map(axisCell)}
        ${cells}
        ${blocks}
      </div>
      ${table.items.length ? "" : html`<p class="course-hint">${adding ? "点格子里的 + 添加课程" : "还没有课程，点右上角「添加」后在格子里添加"}</p>`}`;
  }

  window.QM_COURSE_VIEW = { page, DAY_NAMES };
})();
