(function () {
  "use strict";
  // Markup of the daily quote: the main card (sentence, author line, picture, like / switch /
  // share), the comments on the sentence shown and the user's own contributions.

  const U = () => window.QM_UI;
  const R = () => window.QM_QUOTE_RULES;
  const html = (...a) => window.QM_UI.html(...a);

  /** Loading and empty states, or the sentence with its picture and actions. */
  function mainCard(v) {
    if (!v.quote) {
      return html`<section class="qt-card qt-main qt-none" aria-live="polite">${v.loading
        ? html`<div class="qt-loading"><span class="spinner spinner-lg" aria-hidden="true"></span><span>正在加载今日句子…</span></div>`
        : U().empty("今天的句子还在路上", "稍后再来看看吧", "quote")}</section>`;
    }
    const q = v.quote;
    const line = R().authorLine(q);
    const like = R().likeInfo(q, v.likes, v.liked);
    const src = R().pictureSrc(q.image, U().resolveAssetUrl);
    return html`<section class="qt-card qt-main" aria-label="每日一句">
      <img class="qt-img" src="${v.broken.has(src) ? R().DEFAULT_PICTURE : src}" alt="每日配图">
      <div class="qt-words${v.fadeIn ? " qt-fade-in" : ""}">
        <p class="qt-text">${q.text}</p>
        ${line && html`<p class="qt-author">${line}</p>`}
      </div>
      <div class="qt-actions">
        <button type="button" class="btn qt-like${like.liked ? " on" : ""}" data-act="like" data-focus="like" aria-pressed="${like.liked ? "true" : "false"}">
          ${U().icon(like.liked ? "heartFill" : "heart", 16)}<span>${like.liked ? "已赞" : "点赞"}</span><span class="qt-count">${String(like.count)}</span></button>
        ${switchButton(v.switching)}
        <button type="button" class="btn" data-act="share" data-focus="share">${U().icon("share", 16)}<span>分享</span></button>
      </div>
    </section>`;
  }

  /** The switch button; while busy it spins and is disabled (drawn alone, without the card). */
  function switchButton(busy) {
    return html`<button type="button" class="btn qt-switch${busy ? " spin" : ""}" data-act="switch" data-focus="switch"${busy
      ? html` disabled aria-busy="true"` : ""}>${U().icon("refresh", 16)}<span>换一句</span></button>`;
  }

  /** Long lists are drawn a page at a time. */
  function more(left, what) {
    return left > 0 ? html`<button type="button" class="btn btn-ghost qt-more" data-act="more-${what}" data-focus="more-${what}">显示更多（还有 ${String(left)} 条）</button>` : "";
  }

  function commentsCard(v) {
    const list = R().commentsOf(v.comments, v.quote.text);
    return html`<section class="qt-card" aria-labelledby="qt-comments-title">
      <h3 class="qt-head" id="qt-comments-title">留言 <span class="qt-num">${String(list.length)}</span></h3>
      <div class="qt-send">
        <input class="input qt-input" type="text" maxlength="${R().COMMENT_MAX}" placeholder="写下你的想法…" aria-label="留言"
          data-focus="comment" value="${v.draft}">
        <button type="button" class="btn btn-primary qt-send-btn" data-act="comment" title="发送" aria-label="发送">${U().icon("send", 16)}</button>
      </div>
      ${list.length
        ? html`<ul class="qt-comments">${list.slice(0, v.commentLimit).map((c) => html`<li><span class="qt-c-text">${c.text}</span>
            <span class="qt-c-time">${R().commentTime(c.at, v.now, U())}</span></li>`)}</ul>${more(list.length - v.commentLimit, "comments")}`
        : html`<p class="qt-hint">还没有留言，来抢沙发～</p>`}
    </section>`;
  }

  function contributionsCard(v) {
    const list = R().contributions(v.userQuotes);
    return html`<section class="qt-card" aria-labelledby="qt-mine-title">
      <h3 class="qt-head" id="qt-mine-title">我的投稿 <span class="qt-num">${String(list.length)}</span></h3>
      ${list.length
        ? html`<ul class="qt-mine">${list.slice(0, v.mineLimit).map((u) => html`<li>
            <span class="qt-m-text">“${u.text}” <span class="qt-m-by">—— ${R().byLine(u.author)}</span></span>
            <button type="button" class="icon-btn" data-more="${u.id}" data-focus="more-${u.id}" title="更多操作"
              aria-label="更多操作" aria-haspopup="menu">${U().icon("dots", 16)}</button></li>`)}</ul>${more(list.length - v.mineLimit, "mine")}`
        : html`<p class="qt-hint">还没有投稿，点右上角的投稿按钮写下你的句子</p>`}
    </section>`;
  }

  /** The whole page for the view state v. */
  function page(v) {
    return html`<div class="qt">${mainCard(v)}${v.quote ? commentsCard(v) : ""}${contributionsCard(v)}</div>`;
  }

  window.QM_QUOTE_VIEW = { page, switchButton };
})();
