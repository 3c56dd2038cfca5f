(function () {
  "use strict";
  // Markup of the check-in view: one card per goal, or the empty state. Every value is escaped
  // by the kit's template; icons and pictures are markup of their own.

  const html = (...a) => window.QM_UI.html(...a);

  function card(c) {
    const ui = window.QM_UI;
    const toggleTitle = c.checked ? "今日已打卡，点击可撤销" : "今日打卡";
    return html`<article class="ck-card${c.checked ? " done" : ""}" data-id="${c.id}">
      <button type="button" class="ck-toggle" data-act="toggle" aria-pressed="${String(c.checked)}"
        title="${toggleTitle}" aria-label="${toggleTitle}：${c.name}">${c.checked ? ui.icon("check", 18) : ""}</button>
      <span class="ck-icon">${window.QM_CHECKIN_ICONS.markup(c.emoji, 22)}</span>
      <div class="ck-main">
        <div class="ck-top">
          <h3 class="ck-name" title="${c.name}">${c.name}</h3>
          <span class="ck-streak${c.streak > 0 ? " on" : ""}" title="连续打卡">${ui.icon("fire", 14)}${c.streak} 天</span>
        </div>
        <div class="ck-progress">
          <div class="ck-bar" role="progressbar" aria-label="目标进度" aria-valuemin="0" aria-valuemax="100"
            aria-valuenow="${c.progress.percent}"><span style="width:${c.progress.percent}%"></span></div>
          <span class="ck-count">${c.progress.label}</span>
        </div>
      </div>
      <button type="button" class="icon-btn ck-del" data-act="delete" title="删除目标（可在回收站恢复）"
        aria-label="删除目标「${c.name}」（可在回收站恢复）">${ui.icon("trash", 16)}</button>
    </article>`;
  }

  // Card objects are reused while their goal is unchanged (QM_CHECKIN_RULES.cards), so their
  // markup is too, until the icon pictures change.
  const drawn = new WeakMap(); // card → { version, markup }

  /** A card's markup as a string, from the cache when nothing it shows has changed. */
  function cardMarkup(c) {
    const version = window.QM_CHECKIN_ICONS.version();
    const hit = drawn.get(c);
    if (hit && hit.version === version) return hit.markup;
    const markup = String(card(c));
    drawn.set(c, { version, markup });
    return markup;
  }

  function empty() {
    const ui = window.QM_UI;
    return html`<div class="ck-empty">${ui.empty("还没有打卡目标", "立一个目标，开始每天打卡积累", "fire")}
      <button type="button" class="btn btn-primary" data-act="new">${ui.icon("plus", 15)}<span>新建目标</span></button></div>`;
  }

  /** The "show more" button for the cards not in the page yet, or nothing. */
  function more(rest) {
    return rest > 0 ? html`<button type="button" class="btn btn-ghost ck-more" data-act="more">显示更多（还有 ${rest} 个目标）</button>` : "";
  }

  window.QM_CHECKIN_CARDS = Object.freeze({ card, cardMarkup, empty, more });
})();
