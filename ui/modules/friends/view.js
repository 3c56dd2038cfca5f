(function () {
  "use strict";
  // Markup of the friends page: the toolbar (count, add box, search box), the list states and the
  // friend cards, and the remark dialog's body.

  const I = () => window.QM_INVITE;
  const html = (...a) => window.QM_UI.html(...a);

  const shortIdOf = (uid) => window.QM_UI.numericShortId(uid);

  function toolbar(v) {
    const U = window.QM_UI;
    return html`<div class="fr-bar">
      <div class="fr-count" title="双向确认的好友数量"><strong>${String(v.state === "ok" ? v.total : 0)}</strong><span>好友总数</span></div>
      <form class="fr-add" data-fr="add-form">
        <input class="input fr-add-input" type="text" maxlength="${I().ADD_MAX}" placeholder="输入手机号 / 账号ID / 邀请码或链接"
          aria-label="添加好友" data-focus="add" value="${v.draft}">
        <button type="submit" class="btn btn-primary fr-add-btn"${v.adding ? html` disabled aria-busy="true"` : ""}>${v.adding ? "添加中…" : "添加"}</button>
      </form>
      <label class="fr-search">${U.icon("search", 14)}<input class="input fr-search-input" type="search" placeholder="搜索好友" aria-label="搜索好友"
        data-focus="search" value="${v.keyword}"></label>
    </div>`;
  }

  function card(f) {
    const name = I().cardName(f);
    return html`<li class="fr-card" data-uid="${f.uid}">${window.QM_FACE.markup(f.avatar, name)}
      <span class="fr-card-text"><span class="fr-name" title="${name}">${name}</span>
      <span class="fr-id">${I().accountLine(f, shortIdOf)}</span></span>
      <button type="button" class="btn fr-remark" data-remark="${f.uid}" data-focus="remark-${f.uid}">修改备注</button></li>`;
  }

  function list(v) {
    const U = window.QM_UI;
    if (v.state === "loading") return html`<p class="fr-muted" role="status">正在加载好友列表…</p>`;
    if (v.state === "error") {
      return html`<div class="fr-error">${U.empty("网络不可用，稍后再试", "", "cloud")}
        <button type="button" class="btn" data-fr="reload" data-focus="reload">重新加载</button></div>`;
    }
    if (!v.list.length) return U.empty("还没有好友", "在上方输入对方的邀请码或邀请链接添加", "users");
    const shown = v.list.filter((f) => I().matches(f, v.keyword));
    if (!shown.length) return U.empty("没有匹配「" + v.keyword.trim() + "」的好友", "换个关键词试试", "search");
    return html`<ul class="fr-grid">${shown.map(card)}</ul>`;
  }

  function page(v) {
    return html`<div class="fr">${toolbar(v)}<div class="fr-list" aria-live="polite">${list(v)}</div></div>`;
  }

  function remarkBody(f) {
    const name = I().cardName(f);
    return html`<div class="fr-remark-head">${window.QM_FACE.markup(f.avatar, name)}
      <span class="fr-card-text"><span class="fr-name">${name}</span><span class="fr-id">${I().accountLine(f, shortIdOf)}</span></span></div>
      <label class="field"><span class="field-label">备注（最多 20 字，留空即清除）</span>
        <input class="input fr-remark-input" type="text" maxlength="${I().REMARK_MAX}" placeholder="如：产品组 · 小王" value="${f.remark}"></label>`;
  }

  window.QM_FRIENDS_VIEW = { page, list, card, remarkBody };
})();
