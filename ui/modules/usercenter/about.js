(function () {
  "use strict";
  // Tab "关于我们": the update check, the legal texts, the FAQ and the support contacts. The
  // catalogues come from the server when one is configured; without it the FAQ falls back to its
  // three built-in entries and the contacts are simply not shown. Catalogue text is always shown
  // as text, and only web, phone and mail links are ever opened.

  const U = () => window.QM_UI;
  const R = () => window.QM_UC_RULES;
  const toast = (msg) => U().toast(msg);

  // The support catalogue, kept for the run once loaded — per service address, so a change of
  // server never shows the old one's contacts.
  let supportCache = null; // { env, data }
  let supportPending = null;

  const env = () => (window.QM_CLOUD && window.QM_CLOUD.getEnv()) || "";
  const cached = () => (supportCache && supportCache.env === env() ? supportCache.data : null);

  /** A catalogue section, or null (no server, a failure, or a body without ok). */
  async function catalogue(section) {
    const r = await window.QM_ENDPOINTS.catalog(section);
    return r && r.ok === true ? r : null;
  }

  /** The support catalogue (cached once loaded), or null. */
  function support() {
    if (cached()) return Promise.resolve(cached());
    if (!supportPending) {
      const from = env();
      supportPending = catalogue("support").then((r) => {
        supportPending = null;
        const data = R().supportOf(r);
        if (data) supportCache = { env: from, data };
        return data;
      });
    }
    return supportPending;
  }

  async function legal() {
    const r = await catalogue("legal");
    return r && r.legal && typeof r.legal === "object" ? r.legal : null;
  }

  // ---- the tab --------------------------------------------------------------------------------

  function contactsHtml(s) {
    const { html, icon, resolveAssetUrl } = U();
    if (!s) return "";
    const rows = R().contactRows(s);
    const qr = s.qrImage ? resolveAssetUrl(s.qrImage) : null;
    if (!rows.length && !qr) return "";
    const rowHtml = (r) => {
      if (r.kind === "time") {
        return html`<div class="uc-contact"><span class="uc-contact-label">${r.label}</span><span class="uc-contact-value">${r.value}</span></div>`;
      }
      const hint = { site: "打开官网", phone: "拨打电话", qq: "复制客服QQ" }[r.kind];
      return html`<button type="button" class="uc-contact" data-act="contact" data-kind="${r.kind}" title="${hint}">
        <span class="uc-contact-label">${r.label}</span><span class="uc-contact-value uc-ellipsis">${r.value}</span>
        ${icon(r.kind === "qq" ? "copy" : "externalLink", 14)}</button>`;
    };
    return html`<section class="uc-section uc-support">
      <h3 class="uc-heading">联系我们</h3>
      <div class="uc-support-body">
        ${qr ? html`<figure class="uc-qr"><img src="${qr}" alt="微信二维码"><figcaption>微信扫一扫</figcaption></figure>` : ""}
        <div class="uc-contacts">${rows.map(rowHtml)}</div>
      </div></section>`;
  }

  function render() {
    const { html, icon } = U();
    const version = window.QM_UPDATE ? window.QM_UPDATE.version() : "";
    const item = (actName, label, ic, note) => html`<button type="button" class="uc-link-row" data-act="${actName}">
      ${icon(ic, 16)}<span class="uc-link-label">${label}</span>${note ? html`<span class="uc-link-note">${note}</span>` : ""}${icon("chevronRight", 14)}</button>`;
    return html`<section class="uc-section uc-about-head">
        <div class="uc-app-name">栖木待办</div>
        <div class="uc-note">当前版本 <span class="uc-version">${version}</span></div>
      </section>
      <section class="uc-section uc-links">
        ${item("check-update", "检测更新", "refresh")}
        ${item("privacy", "隐私政策", "shield")}
        ${item("terms", "用户协议", "note")}
        ${item("faq", "常见问题", "help")}
      </section>
      <div class="uc-support-slot">${contactsHtml(cached())}</div>`;
  }

  function after(ctx) {
    const img = ctx.pane.querySelector(".uc-qr img");
    if (img) img.addEventListener("error", () => img.closest(".uc-qr").remove());
    if (window.QM_UPDATE) {
      window.QM_UPDATE.getVersion().then(ctx.scope.live((v) => {
        const line = ctx.pane.querySelector(".uc-version");
        if (line) line.textContent = v;
      }), () => {});
    }
    if (cached()) return;
    support().then(ctx.scope.live((s) => {
      if (s && ctx.tab() === "about") ctx.redraw();
    }));
  }

  // ---- legal texts and FAQ --------------------------------------------------------------------

  function textDialog(title, bodyHtml, cls) {
    U().openModal({ title, bodyHtml, okLabel: "关闭", hideCancel: true, cls: "uc-dialog uc-text-dialog " + cls });
  }

  async function openLegal(kind) {
    const { html } = U();
    const [titleKey, bodyKey, urlKey, fallback] = kind === "privacy"
      ? ["privacyTitle", "privacyBody", "privacyUrl", "隐私政策"]
      : ["termsTitle", "termsBody", "termsUrl", "用户协议"];
    const l = await legal();
    const title = (l && typeof l[titleKey] === "string" && l[titleKey].trim()) || fallback;
    const paras = R().paragraphs(l && l[bodyKey]);
    if (paras.length) {
      textDialog(title, html`${paras.map((p) => html`<p class="uc-para">${p}</p>`)}`, "uc-legal");
      return;
    }
    const s = await support();
    const url = s && s[urlKey];
    if (url) {
      const r = await window.QM_LINKS.open(url);
      toast(r.ok ? "内容以线上页面为准，已在浏览器打开" : r.error);
      return;
    }
    toast("后端还没有配置《" + title + "》的正文与链接");
  }

  async function openFaq() {
    const { html } = U();
    const items = R().faqItems(await legal());
    textDialog("常见问题", html`<h4 class="uc-faq-head">大家都在搜</h4><ol class="uc-faq">${items.map((f) =>
      html`<li><div class="uc-faq-q">${f.q}</div>${f.a ? html`<div class="uc-faq-a">${f.a}</div>` : ""}</li>`)}</ol>`, "uc-faq-dialog");
  }

  async function contact(b) {
    const s = cached();
    if (!s) return;
    const kind = b.dataset.kind;
    if (kind === "qq") {
      U().copyText(s.qq, "已复制客服QQ：" + s.qq);
      return;
    }
    const r = await window.QM_LINKS.open(kind === "phone" ? R().telLink(s.phone) : s.siteUrl);
    if (!r.ok) toast(r.error);
  }

  async function checkUpdate() {
    try {
      await window.QM_UPDATE.check();
    } catch (e) {
      console.warn("[usercenter] update check", e);
      toast("检测更新失败，请稍后再试");
    }
  }

  const act = {
    "check-update": checkUpdate,
    privacy: () => openLegal("privacy"),
    terms: () => openLegal("terms"),
    faq: () => openFaq(),
    contact: (ctx, b) => contact(b),
  };

  window.QM_UC_ABOUT = { key: "about", render, after, act, support, openLegal, openFaq };
})();
