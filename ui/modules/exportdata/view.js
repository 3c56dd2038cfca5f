(function () {
  "use strict";
  // Markup of the export page: the filter form (drawn once per mount) and the list of rows with
  // its head (select all, the count, export), redrawn on every change of filters or data.

  const html = (...a) => window.QM_UI.html(...a);
  const R = () => window.QM_EXPORT_RULES;
  const LIST_PAGE = 300; // rows put into the page at first; the rest on request

  const optionLabel = (key, value) => {
    const hit = R().OPTIONS[key].find((o) => o[0] === value);
    return hit ? hit[1] : R().OPTIONS[key][0][1];
  };
  const tagLabel = (tag) => (tag === "all" ? "全部标签" : tag);

  function select(key, label, text) {
    return html`<div class="ex-field"><span class="ex-label" id="ex-l-${key}">${label}</span>
      <button type="button" class="ex-select" data-filter="${key}" aria-haspopup="menu" aria-labelledby="ex-l-${key} ex-v-${key}">
        <span class="ex-value" id="ex-v-${key}">${text}</span>${window.QM_UI.icon("chevronDown", 14)}</button></div>`;
  }

  function form(f) {
    return html`<div class="ex-form">
      ${select("done", "完成状态", optionLabel("done", f.done))}
      ${select("list", "清单", optionLabel("list", f.list))}
      <div class="ex-field"><span class="ex-label" id="ex-l-range">选择时间</span>
        <button type="button" class="ex-select" data-act="range" aria-haspopup="dialog" aria-labelledby="ex-l-range ex-v-range">
          <span class="ex-value" id="ex-v-range">${R().rangeLabel(f)}</span>${window.QM_UI.icon("calendar", 14)}</button></div>
      ${select("tag", "标签", tagLabel(f.tag))}
      ${select("sort", "排序方式", optionLabel("sort", f.sort))}
      ${select("kind", "导出类型", optionLabel("kind", f.kind))}
      <label class="ex-field"><span class="ex-label">关键词</span>
        <input class="input ex-kw" type="search" placeholder="请输入关键词" value="${f.kwText}"></label>
    </div>
    <div class="ex-head">
      <h3 class="ex-title">请选择你要导出的数据</h3>
      <button type="button" class="btn btn-sm" data-act="all" data-focus="all">全选</button>
      <span class="ex-count" aria-live="polite"></span>
      <button type="button" class="btn btn-primary btn-sm" data-act="export" data-focus="export">${window.QM_UI.icon("download", 14)}<span>导出数据</span></button>
    </div>
    <div class="ex-rows"></div>`;
  }

  function row(r, selected) {
    const U = window.QM_UI;
    return html`<button type="button" class="ex-row${selected ? " on" : ""}" data-key="${r.key}" data-focus="row-${r.key}"
      role="checkbox" aria-checked="${selected ? "true" : "false"}">
      <span class="ex-check">${selected ? U.icon("check", 14) : ""}</span>
      <span class="ex-row-title" title="${r.title}">${r.title}</span>
      <span class="ex-row-date">${r.date}${r.time ? " " + r.time : ""}</span>
      <span class="ex-row-status${r.kind === "todo" && !r.done ? " warn" : ""}">${r.status}</span>
    </button>`;
  }

  /** The rows part: the first `shown` rows and a button for the rest; or the empty state. */
  function rows(list, sel, shown) {
    if (!list.length) return window.QM_UI.empty("没有符合条件的数据", "放宽一下上面的筛选试试", "search");
    const more = list.length - shown;
    return html`${list.slice(0, shown).map((r) => row(r, R().isSelected(sel, r)))}${more > 0
      ? html`<button type="button" class="btn btn-ghost ex-more" data-act="more" data-focus="more">显示更多（还有 ${more} 条）</button>` : ""}`;
  }

  function rangePanel(f) {
    return html`<div class="ex-range">
      <label class="ex-field"><span class="ex-label">开始</span><input class="input ex-from" type="date" value="${f.from}"></label>
      <label class="ex-field"><span class="ex-label">结束</span><input class="input ex-to" type="date" value="${f.to}"></label>
      <button type="button" class="btn btn-sm btn-block" data-act="clear-range">清除时间筛选</button>
    </div>`;
  }

  window.QM_EXPORT_VIEW = { LIST_PAGE, form, rows, rangePanel, optionLabel, tagLabel };
})();
