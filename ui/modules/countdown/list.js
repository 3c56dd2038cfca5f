(function () {
  "use strict";
  // Markup of the anniversaries view: the headline card, the rows and the "show more" button.
  // Every value goes through the kit's escaping template.

  const html = (...a) => window.QM_UI.html(...a);
  const R = () => window.QM_COUNTDOWN_RECORDS;

  const kindIcon = (rec, size) => window.QM_UI.icon(rec.type === "birthday" ? "cake" : "hourglass", size);

  function headline(rec) {
    const ui = window.QM_UI;
    const d = R().headlineDays(rec.days);
    const title = R().displayTitle(rec);
    return html`<section class="cd-head${rec.type === "birthday" ? " birthday" : ""}" aria-label="最近的日子">
      <div class="cd-head-days"><span class="cd-head-num">${d.num}</span>${d.unit ? html`<span class="cd-head-unit">${d.unit}</span>` : ""}</div>
      <div class="cd-head-info">
        <div class="cd-head-title" title="${title}">${kindIcon(rec, 18)}<span>${title}</span></div>
        <div class="cd-head-date">${R().dateText(rec)}</div>
        <div class="cd-head-remind">${ui.icon("bell", 13)}<span>${R().remindText(rec)}</span></div>
      </div>
    </section>`;
  }

  function avatar(rec) {
    if (rec.type === "birthday") return html`<span class="cd-avatar birthday" aria-hidden="true">${R().avatarChar(rec)}</span>`;
    return html`<span class="cd-avatar" aria-hidden="true">${kindIcon(rec, 18)}</span>`;
  }

  function row(rec) {
    const ui = window.QM_UI;
    const d = R().rowDays(rec.days);
    const title = R().displayTitle(rec);
    const past = rec.days !== null && rec.days < 0;
    return html`<li class="cd-row${past ? " past" : ""}" data-type="${rec.type}" data-id="${rec.id}">
      <button type="button" class="cd-open" data-act="edit" title="${title}">
        ${avatar(rec)}
        <span class="cd-main">
          <span class="cd-title">${rec.pinned ? html`<span class="cd-pin" title="已置顶">${ui.icon("pin", 13)}<span class="cd-sr">已置顶</span></span>` : ""}<span class="cd-title-text">${title}</span></span>
          <span class="cd-sub"><span class="cd-date">${R().dateText(rec)}</span>${rec.phone ? html`<span class="chip cd-phone">${rec.phone}</span>` : ""}</span>
        </span>
        <span class="cd-days"><span class="cd-num">${d.num}</span>${d.unit ? html`<span class="cd-unit">${d.unit}</span>` : ""}</span>
      </button>
      <span class="dd-wrap"><button type="button" class="icon-btn cd-more" data-act="menu" title="更多"
        aria-label="更多：${title}" aria-haspopup="menu">${ui.icon("dots", 16)}</button></span>
    </li>`;
  }

  // Dated records are reused while their stored record and the day are unchanged, so their
  // markup is too.
  const drawn = new WeakMap(); // dated record → markup

  function rowMarkup(rec) {
    let markup = drawn.get(rec);
    if (markup === undefined) {
      markup = String(row(rec));
      drawn.set(rec, markup);
    }
    return markup;
  }

  /** The view's frame: the headline's place, the list, the "show more" place and the note. */
  function frame() {
    return html`<div class="cd-head-box"></div><ul class="cd-list" aria-label="纪念日列表"></ul><div class="cd-more-box"></div>
      <p class="cd-note">桌面端暂不提供提醒排期（需要原生通知能力），此处只记录与展示。</p>`;
  }

  function empty() {
    return window.QM_UI.empty("还没有纪念日", "生日、周年、重要日子都可以记在这里", "cake");
  }

  /** The "show more" button for the rows not in the page yet, or nothing. */
  function more(rest) {
    return rest > 0 ? html`<button type="button" class="btn btn-ghost cd-more-rows" data-act="more">显示更多（还有 ${rest} 条）</button>` : "";
  }

  window.QM_COUNTDOWN_LIST = Object.freeze({ headline, row, rowMarkup, frame, empty, more });
})();
