(function () {
  "use strict";
  // Markup of the recycle bin: the kind tabs with their counts and the "清空" button, then the
  // selected tab's entries as rows (with a badge) or cards (notes and quotes, with a summary).

  const html = (...a) => window.QM_UI.html(...a);
  const R = () => window.QM_TRASH_RULES;
  const PAGE = 100; // entries put into the page at first; more on request

  function tabs(trash, selected) {
    return html`<div class="tb-bar">
      <div class="tb-tabs" role="tablist" aria-label="回收站分类">${R().tabs(trash).map((t) => {
        const on = t.id === selected;
        return html`<button type="button" role="tab" class="tb-tab${on ? " on" : ""}" data-tab="${t.id}" data-focus="tab-${t.id}"
          aria-selected="${on ? "true" : "false"}" aria-controls="tb-panel" tabindex="${on ? 0 : -1}">${t.name}${t.count
          ? html`<span class="tb-count">${t.count}</span>` : ""}</button>`;
      })}</div>
      <button type="button" class="btn btn-sm" data-act="clear" data-focus="clear">${window.QM_UI.icon("trash", 14)}<span>清空</span></button>
    </div>`;
  }

  function menuButton(v) {
    return html`<button type="button" class="icon-btn tb-more" data-menu="${v.id}" data-focus="menu-${v.id}" title="更多"
      aria-label="更多：${v.title}" aria-haspopup="menu">${window.QM_UI.icon("dots", 16)}</button>`;
  }

  function entry(v) {
    const U = window.QM_UI;
    if (v.card) {
      return html`<li class="tb-card" data-id="${v.id}">
        <div class="tb-card-top"><span class="tb-time">${v.deleted}</span>${menuButton(v)}</div>
        <div class="tb-title" title="${v.title}">${v.title}</div>
        ${v.summary && html`<p class="tb-sum">${v.summary}</p>`}
      </li>`;
    }
    return html`<li class="tb-row" data-id="${v.id}">
      <span class="tb-circle" aria-hidden="true">${U.icon("circle", 18)}</span>
      <div class="tb-main"><div class="tb-title" title="${v.title}">${v.title}</div><div class="tb-time">${v.deleted}</div></div>
      <span class="tb-badge${v.badge.warn ? " warn" : ""}">${v.badge.text}</span>
      ${menuButton(v)}
    </li>`;
  }

  function page(trash, selected, shown) {
    const fmt = window.QM_UI.fmtDate;
    const listed = R().listed(trash, selected);
    const list = listed.slice(0, shown).map((e) => R().view(e, fmt));
    const more = listed.length - list.length;
    const e = R().emptyText(selected);
    const body = list.length
      ? html`<ul class="tb-list">${list.map(entry)}</ul>${more > 0
        ? html`<button type="button" class="btn btn-ghost tb-more-list" data-act="more" data-focus="more">显示更多（还有 ${more} 条）</button>` : ""}`
      : window.QM_UI.empty(e.title, e.subtitle, "trash");
    return html`<div class="tb">${tabs(trash, selected)}<div class="tb-panel" id="tb-panel" role="tabpanel">${body}</div></div>`;
  }

  window.QM_TRASH_VIEW = { PAGE, page };
})();
