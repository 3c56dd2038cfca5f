(function () {
  "use strict";
  // The pomodoro's markup: the timer view (mode buttons, ring and clock, bound task, controls),
  // the statistics view (toolbar, range bar, metric cards, charts) and the settings popover.
  // Every value goes through the kit's escaping template.

  const RING = { size: 240, r: 108 };
  const CIRC = 2 * Math.PI * RING.r;

  const UI = () => window.QM_UI;
  const html = (...args) => window.QM_UI.html(...args);

  const SETTINGS = Object.freeze([
    { key: "focusMin", label: "番茄时长", unit: "分钟", options: [15, 20, 25, 30, 45, 60] },
    { key: "shortBreakMin", label: "短休时长", unit: "分钟", options: [3, 5, 10] },
    { key: "longBreakMin", label: "长休时长", unit: "分钟", options: [10, 15, 20, 30] },
    { key: "roundsPerLong", label: "几轮后长休", unit: "轮", options: [2, 3, 4, 5] },
  ]);

  const PRIMARY = { idle: "开始", running: "暂停", paused: "继续" };

  /** The dash offset that leaves `ratio` of the ring drawn. */
  const arcOffset = (ratio) => (CIRC * (1 - Math.min(Math.max(ratio, 0), 1))).toFixed(2);

  function stateText(run, prefs) {
    if (run.phase === "paused") return "已暂停";
    if (run.phase === "running") return run.mode === "focus" ? "专注中" : "计时中";
    return run.mode === "focus" ? `番茄钟 · ${prefs.focusMin} 分钟` : "正时钟 · 正向计时";
  }

  function bindText(task) {
    const title = task ? window.QM_POMO_RULES.titleOf(task) : "";
    return title ? `专注：${title}` : "专注";
  }

  function modeButton(mode, label, current) {
    const on = mode === current;
    return html`<button type="button" class="pomo-tab${on ? " on" : ""}" data-act="mode" data-mode="${mode}" aria-pressed="${String(on)}">${label}</button>`;
  }

  function gear(act) {
    return html`<span class="dd-wrap"><button type="button" class="icon-btn" data-act="${act}" title="番茄设置" aria-label="番茄设置" aria-haspopup="dialog">${UI().icon("settings", 18)}</button></span>`;
  }

  /** The timer view; `t` = { run, prefs, text, ratio, task, floatOn }. */
  function timer(t) {
    const { run } = t;
    const c = RING.size / 2;
    return html`<div class="pomo pomo-timer">
      <div class="pomo-head">
        <div class="pomo-tabs" role="group" aria-label="计时模式">
          ${modeButton("focus", "番茄钟", run.mode)}${modeButton("stopwatch", "正时钟", run.mode)}
        </div>
        <div class="pomo-tools">
          ${run.mode === "stopwatch" ? html`<label class="pomo-float" title="把正时钟计时放到桌面悬浮球上，离开页面也继续">
            <span>悬浮球</span>
            <span class="switch"><input type="checkbox" role="switch" data-act="float"${t.floatOn ? html` checked` : ""}><span class="switch-track"></span></span>
          </label>` : ""}
          ${gear("settings")}
          <button type="button" class="icon-btn" data-act="stats" title="统计" aria-label="统计">${UI().icon("chart", 18)}</button>
        </div>
      </div>
      <div class="pomo-stage">
        <div class="pomo-dial">
          <svg class="pomo-ring" viewBox="0 0 ${RING.size} ${RING.size}" aria-hidden="true">
            <circle class="pomo-ring-track" cx="${c}" cy="${c}" r="${RING.r}"></circle>
            <circle class="pomo-ring-arc" cx="${c}" cy="${c}" r="${RING.r}" transform="rotate(-90 ${c} ${c})"
              stroke-dasharray="${CIRC.toFixed(2)}" stroke-dashoffset="${arcOffset(t.ratio)}"${t.ratio > 0 ? "" : html` visibility="hidden"`}></circle>
          </svg>
          <div class="pomo-readout">
            <div class="pomo-digits" role="timer">${t.text}</div>
            <div class="pomo-state">${stateText(run, t.prefs)}</div>
          </div>
        </div>
        <span class="dd-wrap pomo-bind-wrap"><button type="button" class="pomo-bind" data-act="bind" aria-haspopup="menu"
          title="${bindText(t.task)}">${UI().icon("checkCircle", 16)}<span class="pomo-bind-text">${bindText(t.task)}</span></button></span>
        <div class="pomo-actions">
          <button type="button" class="btn btn-primary pomo-primary" data-act="primary">${PRIMARY[run.phase]}</button>
          <button type="button" class="btn pomo-finish" data-act="finish">完成</button>
        </div>
      </div>
    </div>`;
  }

  /** The statistics view's frame; its body (.pomo-stats-body) is drawn by statsBody. */
  function stats(statRange) {
    const R = window.QM_POMO_STATS.RANGES;
    return html`<div class="pomo pomo-stats">
      <div class="pomo-head">
        <div class="pomo-head-left">
          <button type="button" class="icon-btn" data-act="back" title="返回计时" aria-label="返回计时">${UI().icon("arrowLeft", 18)}</button>
          <h2 class="pomo-title">专注统计</h2>
        </div>
        <div class="pomo-tools">
          <button type="button" class="icon-btn" data-act="refresh" title="重新拉取云端数据" aria-label="重新拉取云端数据">${UI().icon("refresh", 18)}</button>
          ${gear("settings")}
          <span class="dd-wrap"><button type="button" class="btn btn-sm pomo-lists" data-act="lists" aria-haspopup="menu">智能清单 ${UI().icon("chevronDown", 14)}</button></span>
          <button type="button" class="btn btn-sm" data-act="tags">${UI().icon("tag", 14)} 标签</button>
        </div>
      </div>
      <div class="pomo-range-bar">
        <div class="pomo-tabs" role="group" aria-label="统计范围">
          ${R.map((r) => html`<button type="button" class="pomo-tab${r === statRange ? " on" : ""}" data-act="range" data-range="${r}" aria-pressed="${String(r === statRange)}">${r}</button>`)}
        </div>
        <div class="pomo-pager">
          <button type="button" class="icon-btn" data-act="prev" title="上一档" aria-label="上一档">${UI().icon("chevronLeft", 18)}</button>
          <button type="button" class="btn btn-sm btn-ghost" data-act="today">今天</button>
          <button type="button" class="icon-btn" data-act="next" title="下一档" aria-label="下一档">${UI().icon("chevronRight", 18)}</button>
        </div>
      </div>
      <div class="pomo-stats-body"></div>
    </div>`;
  }

  // The two trend charts: a flatter drawing than the dashboard's, the area fading from 28 %, and
  // the unit right after the value in the tip ("4个").
  function chart(id, title, color, unit, values, labels) {
    return html`<section class="pomo-chart card" data-chart="${id}">
      <h3 class="pomo-chart-title">${title}</h3>
      ${window.QM_CHART_VIEW.line({ title, labels, values, color, unit, unitSpace: false, area: true, fade: 0.28, height: 200 })}
    </section>`;
  }

  /** The part of the statistics that follows the data: caption, cards and charts. */
  function statsBody(sum) {
    const labels = sum.range.labels;
    return html`<p class="pomo-caption">${sum.caption}</p>
      <div class="pomo-cards">
        ${sum.metrics.map((m) => html`<div class="pomo-card card">
          <div class="pomo-card-label">${m.label}</div>
          <div class="pomo-card-value">${m.value}</div>
          <div class="pomo-card-desc">${m.desc}</div>
        </div>`)}
      </div>
      <div class="pomo-charts">
        ${chart("count", "番茄数趋势", "#0F62FE", "个", sum.counts, labels)}
        ${chart("min", "专注时长趋势", "#EE5396", "分", sum.minutes, labels)}
      </div>`;
  }

  /** The settings popover: one row per preference, each a trigger and its (closed) option list. */
  function settingsPanel(prefs) {
    return html`<div class="pomo-set" role="group" aria-label="番茄设置">
      ${SETTINGS.map((s) => html`<div class="pomo-set-row">
        <span class="pomo-set-label" id="pomo-set-${s.key}">${s.label}</span>
        <div class="pomo-set-pick">
          <button type="button" class="pomo-set-trigger" data-act="set-open" data-key="${s.key}" aria-haspopup="listbox"
            aria-expanded="false" aria-labelledby="pomo-set-${s.key} pomo-set-${s.key}-value"><span id="pomo-set-${s.key}-value">${prefs[s.key]} ${s.unit}</span>${UI().icon("chevronDown", 14)}</button>
          <div class="pomo-set-list" role="listbox" aria-labelledby="pomo-set-${s.key}" hidden>
            ${s.options.map((o) => html`<button type="button" role="option" class="pomo-set-opt${o === prefs[s.key] ? " active" : ""}"
              data-act="set-pick" data-key="${s.key}" data-value="${o}" aria-selected="${String(o === prefs[s.key])}">${o} ${s.unit}</button>`)}
          </div>
        </div>
      </div>`)}
    </div>`;
  }

  window.QM_POMO_VIEW = { timer, stats, statsBody, settingsPanel, stateText, bindText, arcOffset, SETTINGS, PRIMARY };
})();
