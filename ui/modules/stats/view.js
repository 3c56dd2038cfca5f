(function () {
  "use strict";
  // Markup of the statistics dashboard: the tab and period bar, the metric cards and each tab's
  // charts, from the plain data of QM_STATS_METRICS. Every control that a redraw replaces carries a
  // focus key, so the keyboard focus survives switching tabs and periods.

  const BRAND = "#5000FF";
  const FOCUS_COUNT = "#0F62FE";
  const FOCUS_MINUTES = "#EE5396";

  const html = (...a) => window.QM_UI.html(...a);
  const icon = (...a) => window.QM_UI.icon(...a);
  const CV = () => window.QM_CHART_VIEW;

  function bar(state, label) {
    const tabs = window.QM_STATS_METRICS.TABS;
    const periods = window.QM_STATS_PERIODS.PERIODS;
    return html`<div class="st-bar">
      <div class="st-tabs" role="tablist" aria-label="统计类别">${tabs.map((t, i) => html`<button type="button" role="tab"
        id="st-tab-${i}" class="st-tab${i === state.tab ? " on" : ""}" data-tab="${i}" data-focus="tab-${i}"
        aria-selected="${i === state.tab ? "true" : "false"}" aria-controls="st-panel" tabindex="${i === state.tab ? 0 : -1}">${t.name}</button>`)}</div>
      <div class="st-period">
        <div class="st-pills" role="group" aria-label="统计周期">${periods.map((p, i) => html`<button type="button"
          class="st-pill${i === state.period ? " on" : ""}" data-period="${i}" data-focus="period-${i}"
          aria-pressed="${i === state.period ? "true" : "false"}">${p.pill}</button>`)}</div>
        <div class="st-nav">
          <button type="button" class="icon-btn" data-act="prev" data-focus="prev" title="上一期" aria-label="上一期">${icon("chevronLeft", 16)}</button>
          <span class="st-label" aria-live="polite">${label}</span>
          <button type="button" class="icon-btn" data-act="next" data-focus="next" title="下一期" aria-label="下一期"
            ${state.offset >= 0 ? html`disabled` : ""}>${icon("chevronRight", 16)}</button>
        </div>
      </div>
    </div>`;
  }

  function cards(list) {
    return html`<div class="st-cards">${list.map((c) => html`<div class="st-metric">
      <div class="st-metric-label">${c.label}</div>
      <div class="st-metric-value">${c.value}</div>
      <div class="st-metric-desc">${c.desc}</div>
    </div>`)}</div>`;
  }

  function chartCard(title, body, wide) {
    return html`<section class="st-chart${wide ? " wide" : ""}"><h3 class="st-chart-title">${title}</h3>${body}</section>`;
  }

  function line(title, s, o) {
    return chartCard(title, CV().line({ title, labels: s.labels, subs: s.subs, values: s.values, ...o }));
  }

  function rings(list) {
    return html`<div class="st-rings">${list.map((r) => html`<div class="st-ring">
      ${CV().ring({ fraction: r.fill, color: BRAND, text: `${r.pct}%`, label: `${r.caption}打卡率 ${r.pct}%` })}
      <span class="st-ring-cap">${r.caption}</span></div>`)}</div>`;
  }

  function overview(d) {
    return html`${cards(d.cards)}<div class="st-grid">
      ${line("日程完成趋势", d.doneByMonth, { color: BRAND, unit: "项" })}
      ${line("专注时长趋势", d.focusMinutes, { color: BRAND, area: true, unit: "分钟" })}
      ${chartCard("打卡统计", rings(d.rings), true)}
    </div>`;
  }

  function schedule(d) {
    const parts = d.donut.quadrants.map((x) => ({ value: x.count, color: x.color }));
    const legend = html`<ul class="st-legend-list">${d.donut.quadrants.map((x) => html`<li>
      <i class="st-swatch" style="background:${x.color}"></i><span class="st-legend-name">${x.name}</span><b>${x.count}</b></li>`)}</ul>`;
    const donut = html`<div class="st-donut">${CV().donut({ parts, center: String(d.donut.total), caption: "总待办", label: `优先级分布，共 ${d.donut.total} 项` })}${legend}</div>`;
    return html`${cards(d.cards)}<div class="st-grid">
      ${line("日程走势", d.datedByMonth, { color: BRAND, unit: "项", steps: 5 })}
      ${chartCard("优先级分布", donut)}
    </div>`;
  }

  // The heat map is one SVG (a few hundred cells laid out by geometry, not by the page's layout
  // engine): Monday-first weeks as columns, 7 rows, month captions on top, row labels on the left.
  const CELL = 12;
  const LEFT = 20;
  const TOP = 16;

  function heat(h) {
    const width = LEFT + h.columns * CELL;
    const height = TOP + 7 * CELL;
    const cells = h.cells.map((c, i) => {
      const k = h.leading + i;
      return html`<rect class="st-hc l${c.level}" data-i="${i}" data-tip="${c.tip}" x="${LEFT + Math.floor(k / 7) * CELL}"
        y="${TOP + (k % 7) * CELL}" width="10" height="10" rx="2"><title>${c.tip}</title></rect>`;
    });
    const months = h.months.map((m) => html`<text class="st-heat-cap" x="${LEFT + m.column * CELL}" y="10">${m.label}</text>`);
    const rows = h.rows.map((r, i) => (r ? html`<text class="st-heat-cap" x="0" y="${TOP + i * CELL + 9}">${r}</text>` : ""));
    const levels = [0, 1, 2, 3, 4].map((l) => html`<i class="st-hl l${l}"></i>`);
    return html`<div class="st-heat" tabindex="0" role="group" data-focus="heat" aria-label="${h.year} 年每日打卡（方向键逐日查看）">
      <svg viewBox="0 0 ${width} ${height}" aria-hidden="true" focusable="false">${months}${rows}${cells}</svg>
      <div class="st-heat-foot"><span class="st-heat-tip" role="status"></span>
        <span class="st-heat-legend" aria-hidden="true">少${levels}多</span></div>
    </div>`;
  }

  function goalRows(rows) {
    if (!rows.length) return window.QM_UI.empty("还没有打卡目标", "去「打卡」页新建一个习惯吧", "fire");
    const U = window.QM_UI;
    return html`<div class="st-goals">${rows.map((r) => html`<div class="st-goal">
      <span class="st-goal-ic">${U.icon(U.iconForEmoji(r.emoji), 18)}</span>
      <span class="st-goal-name" title="${r.name}">${r.name}</span>
      <span class="st-goal-num">${r.text}</span>
      <span class="st-goal-bar" aria-hidden="true"><i style="width:${r.pct}%"></i></span>
    </div>`)}</div>`;
  }

  function checkin(d) {
    return html`${cards(d.cards)}<div class="st-grid">
      ${chartCard(d.heatTitle, heat(d.heat), true)}
      ${chartCard("习惯打卡详情", goalRows(d.rows), true)}
    </div>`;
  }

  function focus(d) {
    return html`${cards(d.cards)}<div class="st-grid">
      ${line("番茄数趋势", d.counts, { color: FOCUS_COUNT, unit: "个" })}
      ${line("专注时长趋势", d.minutes, { color: FOCUS_MINUTES, area: true, unit: "分钟" })}
    </div>`;
  }

  const PANELS = { overview, schedule, checkin, focus };

  /** The whole view for a state { tab, period, offset } and the tab's data. */
  function page(state, tabId, data) {
    return html`<div class="st">${bar(state, data.period.label)}
      <div class="st-panel" id="st-panel" role="tabpanel" aria-labelledby="st-tab-${state.tab}">${PANELS[tabId](data)}</div>
    </div>`;
  }

  window.QM_STATS_VIEW = { page };
})();
