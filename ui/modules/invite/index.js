(function () {
  "use strict";
  // Invite friends (module `invite`): the user's own code and link, how many users the user has
  // invited, the campaign rules, the share sheet and the invitation records. Without a server the
  // page still shows the derived code and the synced count.

  const I = () => window.QM_INVITE;
  const E = () => window.QM_ENDPOINTS;
  const html = (...a) => window.QM_UI.html(...a);
  const COPY_FAILED = "复制失败，请手动选择";

  function open() {
    if (window.QM_SHELL) window.QM_SHELL.go("invite");
  }

  function ownCode() {
    const cloud = window.QM_CLOUD;
    let uid = "";
    try {
      uid = (cloud && cloud.status().uid) || "";
    } catch (_) {
      uid = "";
    }
    return I().ownCode(window.QM_STORE.field("invite"), uid, cloud && cloud.inviteCodeFor);
  }

  function page(v) {
    const U = window.QM_UI;
    const code = ownCode();
    const count = v.friends.state === "ok" ? v.friends.total : I().syncedCount(window.QM_STORE.field("invite"));
    const rules = I().ruleLines(v.campaign);
    return html`<div class="iv">
      <section class="iv-hero">
        <h2 class="iv-title">邀请好友 <span class="iv-tag">免费领会员</span></h2>
        <button type="button" class="iv-code" data-iv="code" data-focus="code" title="复制邀请码"${code ? "" : html` disabled`}>
          ${U.icon("copy", 16)}<span>${"邀请码 " + (code || "生成中…")}</span></button>
        <button type="button" class="btn btn-primary iv-share" data-iv="share" data-focus="share">${U.icon("share", 16)}<span>立即邀请</span></button>
        <p class="iv-count">您已成功邀请了 <strong>${String(count)}</strong> 位新用户</p>
        <button type="button" class="btn" data-iv="records" data-focus="records">${U.icon("list", 16)}<span>邀请记录</span></button>
      </section>
      <section class="iv-rules">
        <h3>活动规则</h3>
        <p>好友在邀请页注册成功，下载APP并登录；${rules.map((l) => html`<br>${l}`)}</p>
        <p>好友首次购买会员:你获得30天会员(不限次数)<br>好友购买终身会员:你可获得1张终身会员3.1折抵扣券(有效期5天)</p>
      </section>
    </div>`;
  }

  function recordsBody(v) {
    const U = window.QM_UI;
    if (v.friends.state === "loading") return html`<p class="iv-muted">正在加载…</p>`;
    if (v.friends.state === "error") return html`<p class="iv-muted">网络不可用，稍后再试</p>`;
    if (!v.friends.list.length) return html`<p class="iv-muted">还没有成功邀请到新用户，把邀请码分享出去吧</p>`;
    return html`<ul class="iv-records">${v.friends.list.map((f) => {
      const name = I().recordName(f);
      const line = I().recordLine(f, U.fmtDate);
      return html`<li>${window.QM_FACE.markup(f.avatar, name)}<span class="iv-rec-text"><span class="iv-rec-name" title="${name}">${name}</span>
        ${line && html`<span class="iv-muted">${line}</span>`}</span></li>`;
    })}</ul>`;
  }

  function mount(body, api) {
    const { scope } = api;
    const U = window.QM_UI;
    const v = {
      site: "",
      campaign: { enabled: false, inviterDays: 0, newUserDays: 0 },
      friends: { state: "loading", list: [], total: 0 },
    };
    let records = null; // the open records dialog: { node }

    const draw = () => window.QM_REDRAW.keepingFocus(body, () => { body.innerHTML = page(v); });
    const drawRecords = () => {
      if (records && records.node.isConnected) records.node.querySelector(".modal-body").innerHTML = recordsBody(v);
    };

    async function loadFriends() {
      v.friends = { state: "loading", list: [], total: 0 };
      drawRecords();
      const r = await E().friends();
      if (scope.disposed) return;
      v.friends = r.ok ? { state: "ok", list: r.friends, total: r.total } : { state: "error", list: [], total: 0 };
    }

    async function load() {
      if (!E().configured()) {
        v.friends = { state: "error", list: [], total: 0 };
        return draw();
      }
      const [site, campaign] = await Promise.all([E().siteUrl(), E().campaign(), loadFriends()]);
      if (scope.disposed) return;
      v.site = site;
      v.campaign = campaign;
      draw();
      drawRecords();
    }

    function share() {
      const promo = I().promoLine(v.campaign);
      const sheet = U.openModal({
        title: "分享好友",
        width: "360px",
        hideFoot: true,
        cls: "iv-sheet",
        bodyHtml: html`${promo && html`<p class="iv-promo">${promo}</p>`}<div class="iv-choices">
          <button type="button" class="iv-choice" data-pick="wechat">${U.icon("users", 22)}<span>微信好友</span></button>
          <button type="button" class="iv-choice" data-pick="link">${U.icon("link", 22)}<span>复制链接</span></button>
          <button type="button" class="iv-choice" data-pick="qr">${U.icon("qr", 22)}<span>二维码</span></button></div>`,
        onReady(node, close) {
          node.addEventListener("click", (e) => {
            const b = e.target.closest("[data-pick]");
            if (!b) return;
            close();
            const pick = b.dataset.pick;
            if (pick === "wechat") U.toast("微信好友 · v0.2 演示版（真分享需 v0.3 接入微信开放平台）");
            else if (pick === "qr") U.toast("二维码 · v0.2 演示版");
            else {
              const code = ownCode();
              const link = I().inviteLink(v.site, code);
              if (link) U.copyText(link, "邀请链接已复制", COPY_FAILED);
              else U.copyText(code, "还没配邀请落地页，已复制邀请码（可在后台 › 客服与分享 里配官网地址）", COPY_FAILED);
            }
          });
        },
      });
      return sheet;
    }

    function showRecords() {
      records = U.openModal({ title: "邀请记录", width: "420px", hideFoot: true, cls: "iv-records-dialog", bodyHtml: recordsBody(v),
        onReady: (node) => window.QM_FACE.dropBroken(node) });
      if (v.friends.state === "error" && E().configured()) {
        loadFriends().then(scope.live(() => {
          draw();
          drawRecords();
        }));
      }
    }

    api.setTop({ title: "邀请好友" });
    scope.on(body, "click", (e) => {
      const t = e.target.closest("[data-iv]");
      if (!t || t.disabled) return;
      const what = t.dataset.iv;
      if (what === "code") U.copyText(ownCode(), "邀请码已复制", COPY_FAILED);
      else if (what === "share") share();
      else if (what === "records") showRecords();
    });
    scope.own(window.QM_STORE.subscribe(draw));
    try {
      window.QM_ACTIONS.ensureInviteCode();
    } catch (e) {
      console.warn("[invite] code not stored:", e); // the derived code still shows
    }
    draw();
    load();
  }

  QM_REGISTRY.attach("invite", { open, mount });
})();
