/* Markup of the calendar's header row (date text, view tabs, tools, pager) and of the popovers it
 * opens: the smart-list menu, the settings panel and the tag panel. Events are handled in
 * index.js; controls carry `data-act`, `data-pref` or `data-tag`, and a `data-focus` key so that
 * a redraw gives the keyboard focus back to the same control (QM_REDRAW). */
(function () {
  "use strict";

  const TABS = Object.freeze([["day", "日"], ["threeDay", "三日"], ["week", "周"], ["month", "月"]]);
  const SMART_LOCKED = "日历筛选待「日历配置」页做完再开放";
  const SMART_ITEMS = Object.freeze([
    { key: "all", label: "全部", active: true },
    { key: "open", label: "未完成", disabled: true, title: SMART_LOCKED },
    { key: "done", label: "已完成", disabled: true, title: SMART_LOCKED },
  ]);

  const U = () => window.QM_UI;
  const html = (...a) => window.QM_UI.html(...a);

  function iconButton(act, tip, iconName, extra) {
    return html`<button type="button" class="icon-btn cal-tool" data-act="${act}" data-focus="${act}" title="${tip}"
      aria-label="${tip}"${extra || ""}>${U().icon(iconName, 18)}</button>`;
  }

  /** The header row for the view state { view, selected (Date), tags }. */
  function header(s) {
    const tagLabel = s.tags.length ? "标签(" + s.tags.length + ")" : "标签";
    const popup = (kind) => html` aria-haspopup="${kind}"`;
    return html`<div class="cal-head dd-wrap">
      <div class="cal-date" aria-live="polite">${window.QM_CAL_PERIODS.headerText(s.view, s.selected)}</div>
      <div class="cal-tabs" role="group" aria-label="视图">${TABS.map(([key, label]) => html`<button type="button"
        class="cal-tab${key === s.view ? " on" : ""}" data-act="view" data-view="${key}" data-focus="view-${key}"
        aria-pressed="${String(key === s.view)}">${label}</button>`)}</div>
      <div class="cal-tools">
        ${iconButton("new", "在选中日期新建日程", "plus")}
        ${iconButton("export", "导出这一屏（CSV）", "download")}
        ${iconButton("settings", "日历配置", "settings", popup("dialog"))}
        <button type="button" class="cal-pill" data-act="smart" data-focus="smart"${popup("menu")}>${U().icon("layers", 14)}<span>智能清单</span></button>
        <button type="button" class="cal-pill${s.tags.length ? " on" : ""}" data-act="tags" data-focus="tags"${popup("dialog")}>${U().icon("tag", 14)}<span>${tagLabel}</span></button>
        <div class="cal-pager">
          ${iconButton("prev", "上一周期", "chevronLeft")}
          <button type="button" class="btn btn-sm cal-today" data-act="today" data-focus="today">今天</button>
          ${iconButton("next", "下一周期", "chevronRight")}
        </div>
      </div>
    </div>`;
  }

  const hourText = (h) => U().pad2(h) + ":00";
  const selected = (on) => (on ? html` selected` : "");

  function select(pref, label, values, current, text, disabled) {
    return html`<select class="select cal-select" data-pref="${pref}" data-focus="${pref}" aria-label="${label}">${values.map((v) => html`<option
      value="${v}"${selected(v === current)}${disabled && disabled(v) ? html` disabled` : ""}>${text(v)}</option>`)}</select>`;
  }

  function row(label, control) {
    return html`<div class="cal-set-row"><span class="cal-set-label">${label}</span><div class="cal-set-control">${control}</div></div>`;
  }

  function toggle(pref, label, on) {
    return row(label, html`<label class="switch"><input type="checkbox" role="switch" data-pref="${pref}"
      data-focus="${pref}" aria-label="${label}"${on ? html` checked` : ""}><span class="switch-track"></span></label>`);
  }

  /** The settings panel's content for the current preferences. */
  function settingsPanel(prefs) {
    const P = window.QM_CAL_PREFS;
    const colour = [["list", "清单"], ["tag", "标签"]].map(([key, label]) => html`<button type="button"
      class="cal-seg${prefs.colorMode === key ? " on" : ""}" data-act="color-mode" data-mode="${key}" data-focus="color-${key}"
      aria-pressed="${String(prefs.colorMode === key)}">${label}</button>`);
    const filterText = { all: "所有人的任务", mine: "仅我的任务" };
    return html`<div class="cal-settings" role="group" aria-label="日历配置">
      ${row("显示颜色", html`<div class="cal-segs" role="group" aria-label="显示颜色">${colour}</div>`)}
      ${row("任务过滤", select("taskFilter", "任务过滤", ["all", "mine"], prefs.taskFilter, (v) => filterText[v], (v) => v === "mine"))}
      ${toggle("showDone", "显示“已完成”任务", prefs.showDone)}
      ${toggle("doneColor", "显示“已完成”颜色", prefs.doneColor)}
      ${row("时间轴范围", html`${select("hourStart", "时间轴开始", P.choices(P.START_HOURS, prefs.hourStart), prefs.hourStart, hourText)}
        <span class="cal-set-to">至</span>${select("hourEnd", "时间轴结束", P.choices(P.END_HOURS, prefs.hourEnd), prefs.hourEnd, hourText)}`)}
      ${row("日程时长", select("defaultMinutes", "日程时长", P.choices(P.DURATIONS, prefs.defaultMinutes), prefs.defaultMinutes, (v) => v + " 分钟"))}
      ${toggle("highlightToday", "突出显示今日", prefs.highlightToday)}
      ${toggle("showLunar", "显示农历", prefs.showLunar)}
    </div>`;
  }

  /** The tag panel's content: "清空" and one chip per project name. */
  function tagPanel(names, chosen) {
    const chips = names.length
      ? html`<div class="cal-chips">${names.map((name) => html`<button type="button" class="cal-chip${chosen.includes(name) ? " on" : ""}"
          data-tag="${name}" data-focus="tag-${name}" aria-pressed="${String(chosen.includes(name))}" title="${name}">${name}</button>`)}</div>`
      : html`<p class="cal-tags-empty">还没有标签，先去「清单」的二级侧栏添加</p>`;
    return html`<div class="cal-tags" role="group" aria-label="标签">
      <div class="cal-tags-top"><span>标签</span><button type="button" class="btn btn-sm btn-ghost" data-act="tags-clear" data-focus="tags-clear">清空</button></div>
      ${chips}
    </div>`;
  }

  window.QM_CAL_TOOLBAR = Object.freeze({ TABS, SMART_ITEMS, header, settingsPanel, tagPanel });
})();
