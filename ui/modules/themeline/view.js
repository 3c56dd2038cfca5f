(function () {
  "use strict";
  // Markup of the theme-line view: the status filter pills and the journey cards, from the card
  // values of QM_THEMELINE_RULES. Tinted tags and icons use the line's colour; every text also
  // names what the colour shows.

  const html = (...a) => window.QM_UI.html(...a);
  const R = () => window.QM_THEMELINE_RULES;

  function tinted(color, alpha) {
    const bg = window.QM_COLOR.tint(color, alpha);
    return html` style="color:${color};${bg ? html`background:${bg}` : ""}"`;
  }

  function filters(active) {
    return html`<div class="tl-filters" role="group" aria-label="按状态筛选">${R().STATUSES.map((s) => html`<button type="button"
      class="tl-filter${s.id === active ? " on" : ""}" data-filter="${s.id}" data-focus="filter-${s.id}"
      aria-pressed="${s.id === active ? "true" : "false"}">${s.label}</button>`)}</div>`;
  }

  function statusButtons(card) {
    return R().STATUSES.map((s) => {
      const on = s.id === card.status.id;
      const style = on ? html` style="color:${s.color};background:${window.QM_COLOR.tint(s.color, 0.18)};border-color:${s.color}"` : "";
      return html`<button type="button" class="tl-st${on ? " on" : ""}" data-status="${s.id}" data-focus="st-${card.id}-${s.id}"
        aria-pressed="${on ? "true" : "false"}"${style}>${s.label}</button>`;
    });
  }

  function card(c) {
    const U = window.QM_UI;
    return html`<article class="tl-card" data-id="${c.id}">
      <div class="tl-head">
        <span class="tl-ic"${tinted(c.color, 0.16)}>${U.icon(U.iconForEmoji(c.emoji), 20)}</span>
        <div class="tl-main">
          <h3 class="tl-name" title="${c.name}">${c.name}</h3>
          <div class="tl-tags">
            <span class="tl-tag"${tinted(c.color, 0.14)}>${c.category}</span>
            <span class="tl-tag"${tinted(c.status.color, 0.14)}>${c.status.label}</span>
            <span class="tl-tag plain">${c.linked}</span>
          </div>
        </div>
        <button type="button" class="icon-btn" data-act="delete" title="删除" aria-label="删除旅程「${c.name}」">${U.icon("trash", 16)}</button>
      </div>
      ${c.description && html`<p class="tl-desc">${c.description}</p>`}
      <div class="tl-statuses" role="group" aria-label="旅程状态">${statusButtons(c)}</div>
    </article>`;
  }

  function page(active, cards) {
    const body = cards.length
      ? html`<div class="tl-cards">${cards.map(card)}</div>`
      : html`<div class="tl-empty">${window.QM_UI.empty("还没有主题线", "把待办串成一段旅程，开启第一段", "compass")}
          <button type="button" class="btn btn-primary" data-act="new" data-focus="new">${window.QM_UI.icon("plus", 15)}<span>开启旅程</span></button></div>`;
    return html`<div class="tl">${filters(active)}${body}</div>`;
  }

  window.QM_THEMELINE_VIEW = { page };
})();
