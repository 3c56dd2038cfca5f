(function () {
  "use strict";
  // The matrix's markup: the heading, the quick-add bar with its chips, and the four quadrant
  // cards with their task rows. The frame is drawn once per mount; the chips, the counts and the
  // rows are then updated in place (bar, fill), so choosing a value never redraws the input (a
  // half-typed title stays) and a redraw keeps the focus and the scroll positions.

  const U = () => window.QM_UI;
  const R = () => window.QM_MATRIX_RULES;
  const html = (...a) => window.QM_UI.html(...a);

  /** The fixed frame of the view: heading, bar, chips and the empty grid. */
  function page() {
    const ui = U();
    return html`<div class="mx-view">
      <h2 class="mx-title">四象限</h2>
      <div class="mx-bar">
        <div class="mx-add">
          <input class="mx-input" type="text" autocomplete="off" placeholder="添加到任务箱" aria-label="添加到任务箱">
          <button type="button" class="mx-send" data-act="add" title="添加（回车）" aria-label="添加（回车）">${ui.icon("plane", 18)}</button>
        </div>
        <div class="dd-wrap"><button type="button" class="mx-pill" data-act="range" aria-haspopup="menu"
          title="时间范围">${ui.icon("calendar", 14)}<span class="mx-range"></span>${ui.icon("chevronDown", 12)}</button></div>
        <div class="dd-wrap"><button type="button" class="mx-icon-btn" data-act="filter" title="筛选设置" aria-label="筛选设置"
          aria-haspopup="dialog">${ui.icon("funnel", 16)}</button></div>
      </div>
      <div class="mx-chips">
        <div class="dd-wrap"><button type="button" class="mx-chip" data-act="chip-time" aria-haspopup="dialog">${ui.icon("clock", 13)}<span></span></button></div>
        <div class="dd-wrap"><button type="button" class="mx-chip" data-act="chip-q" aria-haspopup="menu">${ui.icon("flag", 13)}<span></span></button></div>
        <div class="dd-wrap"><button type="button" class="mx-chip" data-act="chip-tag" aria-haspopup="menu" title="选择标签">${ui.icon("tag", 13)}<span></span></button></div>
      </div>
      <div class="mx-grid">${R().QUADRANTS.map(quadrant)}</div>
    </div>`;
  }

  /** The chips' texts: { time, q, tag }, each { text, on }. */
  function chipTexts(draft) {
    const ui = U();
    const day = ui.parseDate(draft.date);
    const info = R().quadrantInfo(draft.q);
    return {
      time: day ? { text: "时间：" + ui.futureDateShort(day) + (draft.time ? " " + draft.time : ""), on: true } : { text: "时间", on: false },
      q: info ? { text: info.name, on: true, color: info.color } : { text: "优先级", on: false },
      tag: draft.tag ? { text: draft.tag, on: true } : { text: "标签", on: false },
    };
  }

  /** Writes the chips, the range label of the bar into the view's frame. */
  function bar(root, draft, prefs) {
    const texts = chipTexts(draft);
    for (const key of ["time", "q", "tag"]) {
      const chip = root.querySelector(`[data-act="chip-${key}"]`);
      const t = texts[key];
      chip.querySelector("span").textContent = t.text;
      chip.classList.toggle("on", t.on);
      chip.style.setProperty("--mx-chip-c", t.color || "");
      if (key !== "tag") chip.title = t.text;
    }
    const range = root.querySelector(".mx-range");
    range.textContent = prefs.range;
    range.parentNode.setAttribute("aria-label", "时间范围：" + prefs.range);
  }

  function row(t, now) {
    const T = window.QM_TASKS;
    const ui = U();
    const d = T.info(t);
    const done = !!t.done;
    const due = T.dueLabel(t);
    const title = typeof t.title === "string" ? t.title : String(t.title ?? "");
    return html`<div class="mx-row${done ? " done" : ""}" data-id="${t.id}">
      <button type="button" class="mx-check" data-act="toggle" title="切换完成" aria-label="切换完成：${title}"
        aria-pressed="${done}">${ui.icon(done ? "checkCircle" : "circle", 18)}</button>
      <button type="button" class="mx-row-main" data-act="edit" title="${title}">
        <span class="mx-row-title">${title}</span>
        ${d.project && html`<span class="mx-tag">${d.project}</span>`}
        ${due && (T.isOverdue(t, now)
          ? html`<span class="mx-due overdue">${ui.icon("alert", 12)}<span class="sr-only">已逾期，</span>${due}</span>`
          : html`<span class="mx-due">${due}</span>`)}
      </button>
    </div>`;
  }

  /** One quadrant card without its rows (they are patched in by fill). */
  function quadrant(info) {
    return html`<section class="mx-quad" data-q="${info.q}" style="--mx-c:${info.color}" aria-labelledby="mx-q${info.q}">
      <header class="mx-quad-head">
        <span class="mx-num" aria-hidden="true">${info.numeral}</span>
        <h3 class="mx-quad-name" id="mx-q${info.q}">${info.name}</h3>
        <span class="mx-quad-count"></span>
        <button type="button" class="mx-quad-add" data-act="new" data-q="${info.q}" title="在这一格新建任务"
          aria-label="在这一格新建任务（${info.name}）">${U().icon("plus", 16)}</button>
      </header>
      <div class="mx-quad-list" data-q="${info.q}"></div>
    </section>`;
  }

  /**
   * Brings the cards up to date: `columns` from QM_MATRIX_RULES.columns, `shown` the rows put in
   * per card. Rows whose markup did not change stay in the page.
   */
  function fill(root, columns, shown, now) {
    R().QUADRANTS.forEach((info, i) => {
      const tasks = columns[i];
      const card = root.querySelector(`.mx-quad[data-q="${info.q}"]`);
      const count = card.querySelector(".mx-quad-count");
      count.textContent = String(tasks.length);
      count.setAttribute("aria-label", tasks.length + " 条");
      const left = tasks.length - shown[i];
      // Markup as text: the kit recognises an unchanged element by its markup string.
      const rows = tasks.slice(0, shown[i]).map((t) => row(t, now));
      if (!tasks.length) rows.push(html`<p class="mx-empty">这一格是空的，点右上角 + 加一条</p>`);
      else if (left > 0) rows.push(html`<button type="button" class="mx-more" data-act="more" data-q="${info.q}">显示更多（还有 ${left} 条）</button>`);
      window.QM_LISTS.patch(card.querySelector(".mx-quad-list"), rows);
    });
  }

  window.QM_MATRIX_VIEW = { page, chipTexts, bar, row, fill };
})();
