(function () {
  "use strict";
  // Tab "我的信息": avatar, nickname, account id, registration time, phone, password, points,
  // sign in / out and the two links. Profile edits are synced `mine` fields; account identity
  // (uid, registration time, phone, password) comes from the server's profile.

  const U = () => window.QM_UI;
  const R = () => window.QM_UC_RULES;
  const cloud = () => window.QM_CLOUD || null;

  function call(name, fallback) {
    const c = cloud();
    if (!c || typeof c[name] !== "function") return fallback;
    try {
      return c[name]();
    } catch (e) {
      console.warn(`[usercenter] cloud ${name}`, e);
      return fallback;
    }
  }

  const profile = () => call("getProfile", null);
  const signedIn = () => !!(call("isConfigured", false) && call("isAccount", false));

  function mine() {
    const m = window.QM_STORE ? window.QM_STORE.field("mine") : null;
    return m && typeof m === "object" ? m : {};
  }

  function avatarHtml(me) {
    const { html, icon, resolveAssetUrl } = U();
    const url = me.avatar ? resolveAssetUrl(me.avatar) : null;
    return url ? html`<img class="uc-avatar-img" src="${url}" alt="头像">` : html`<span class="uc-avatar-ic">${icon("user", 40)}</span>`;
  }

  function row(label, value, extra) {
    const { html } = U();
    return html`<div class="uc-row"><dt class="uc-row-label">${label}</dt><dd class="uc-row-value">${value}${extra || ""}</dd></div>`;
  }

  function render(ctx) {
    const { html, icon, cnDate } = U();
    const me = mine();
    const prof = profile() || {};
    const account = signedIn();
    const id = R().accountId(me, prof);
    const created = cnDate(prof.createdAt);
    const phone = R().phoneLine(prof, me);
    const points = ctx.points;
    const pwd = !!prof.hasPassword;
    const unsupported = (title) => html`<span class="uc-tag" title="${title}">暂未支持</span>`;
    return html`<section class="uc-section uc-profile">
      <div class="uc-avatar-wrap">
        <div class="uc-avatar">${avatarHtml(me)}</div>
        <button type="button" class="uc-avatar-cam" data-act="avatar" title="更换头像" aria-label="更换头像">${icon("camera", 16)}</button>
      </div>
      <dl class="uc-rows">
        ${row("用户名:", html`<span class="uc-ellipsis" title="${R().userName(me, account)}">${R().userName(me, account)}</span>`,
          html`<button type="button" class="icon-btn uc-inline-btn" data-act="nickname" title="编辑昵称" aria-label="编辑昵称">${icon("edit", 15)}</button>`)}
        ${row("账号ID:", html`<span ${id.title ? html`title="${id.title}"` : ""}>${id.text}</span>`)}
        ${row("注册时间:", created ? created : html`<span title="未连上服务端，读不到注册时间">—</span>`)}
        ${row("手机号:", phone.text, html`<button type="button" class="btn btn-sm" data-act="phone">${phone.known ? "更换" : "绑定"}</button>`)}
        ${row("微信:", "未绑定", unsupported("微信开放平台绑定还在审核中，手机端同样暂未开放"))}
        ${row("邮箱:", "未绑定", unsupported("账号体系目前只有手机号与用户名，没有邮箱字段，因此不提供绑定入口"))}
        ${row("登录密码:", pwd ? "已设置" : "未设置", html`<button type="button" class="btn btn-sm" data-act="password">${pwd ? "修改" : "设置"}</button>`)}
        ${row("我的积分:", points === null
          ? html`<span class="uc-points" title="未连上服务端，读不到积分">—</span>`
          : html`<span class="uc-points">${String(points)}</span>`,
          html`<button type="button" class="btn btn-sm" data-act="points">兑换/明细</button>`)}
      </dl>
      <div class="uc-profile-actions">
        <button type="button" class="btn ${account ? "" : "btn-primary"}" data-act="auth">${account ? "退出登录" : "去登录"}</button>
        <button type="button" class="uc-pill" data-act="site">${icon("globe", 14)}<span>前往官网</span></button>
        <button type="button" class="uc-pill" data-act="guide">${icon("help", 14)}<span>操作指引</span></button>
      </div>
    </section>`;
  }

  /** The balance is asked for every time the tab is drawn; an answer changes only its line. */
  function after(ctx) {
    const img = ctx.pane.querySelector(".uc-avatar-img");
    if (img) {
      img.addEventListener("error", () => {
        img.replaceWith(U().el("span", "uc-avatar-ic", String(U().icon("user", 40))));
      });
    }
    const c = cloud();
    if (!c || typeof c.getPoints !== "function" || ctx.pointsPending) return;
    ctx.pointsPending = true;
    Promise.resolve()
      .then(() => c.getPoints())
      .catch(() => null)
      .then(ctx.scope.live((r) => {
        ctx.pointsPending = false;
        if (!r || !r.ok) return;
        ctx.points = Number(r.points) || 0;
        const line = ctx.pane && ctx.pane.querySelector(".uc-points");
        if (!line) return;
        line.textContent = String(ctx.points);
        line.removeAttribute("title");
      }));
  }

  function gotoPoints() {
    const member = window.QM_MODULES && window.QM_MODULES.member;
    if (member && typeof member.gotoPoints === "function") member.gotoPoints();
    else U().toast("会员中心未加载");
  }

  async function openSite() {
    const support = await window.QM_UC_ABOUT.support();
    const url = support && support.siteUrl;
    if (!url) {
      U().toast("官网地址还没有配置");
      return;
    }
    const r = await window.QM_LINKS.open(url);
    if (!r.ok) U().toast(r.error);
  }

  const act = {
    avatar: (ctx) => window.QM_UC_AVATAR.openSheet(ctx),
    nickname: (ctx) => window.QM_UC_ACCOUNT.editNickname(ctx),
    phone: (ctx) => window.QM_UC_ACCOUNT.openPhone(ctx),
    password: (ctx) => window.QM_UC_ACCOUNT.openPassword(ctx),
    points: gotoPoints,
    auth: (ctx) => window.QM_UC_ACCOUNT.signInOrOut(ctx),
    site: openSite,
    guide: () => U().toast("操作指引还没有内容，给我文案我就补"),
  };

  window.QM_UC_MYINFO = { key: "myinfo", usesStore: true, render, after, act, mine };
})();
