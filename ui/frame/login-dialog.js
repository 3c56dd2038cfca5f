// The sign-in dialog: phone number + SMS code (which also registers) or account + password, and
// the service-address panel. It holds no account logic: the cloud session does the work and the
// caller's callbacks decide what happens to the local data afterwards.
(function () {
  "use strict";

  const SETTINGS_KEY = "qimu_login_settings_open";
  const LOGO_KEY = "qimu_desktop_brand_logo";
  const COUNTDOWN = 60;
  const PHONE_RE = /^1[3-9]\d{9}$/;
  const BUILTIN_LOGO =
    "data:image/svg+xml;charset=utf-8," +
    encodeURIComponent(
      '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">' +
        '<rect width="48" height="48" rx="10" fill="#5900FE"/>' +
        '<text x="24" y="25" fill="#FFFFFF" font-size="26" font-weight="700" text-anchor="middle" ' +
        'dominant-baseline="central" font-family="PingFang SC, Noto Sans CJK SC, Microsoft YaHei, sans-serif">栖</text>' +
        "</svg>"
    );

  let st = null; // state of the open dialog; a new object per opening, so late answers can tell
  let verifiedLogo = ""; // the brand logo that loaded in this run

  // ---- helpers ----

  // The kit loads before this script.
  const icon = (name, size) => QM_UI.icon(name, size);
  const toast = (msg) => QM_UI.toast(msg);

  /** Tells a refusal twice: in the toast, and under the field it is about (which takes the focus). */
  function refuse(input, text) {
    toast(text);
    if (!input) return;
    QM_UI.fieldError(input, text, { after: input.closest(".qm-login-field, .qm-login-env-row") });
    input.focus();
  }

  const store = (key, value) => QM_LOCAL.setText(key, value, "login");
  const load = (key) => QM_LOCAL.text(key) || "";

  const digits = (v, max) => String(v || "").replace(/\D+/g, "").slice(0, max);

  /** An address the session can use: http:// or https:// followed by something. */
  function isFullAddress(v) {
    return /^https?:\/\/\S/i.test(String(v || "").trim());
  }

  // Cloud calls never throw by contract; this keeps a broken one from freezing the buttons.
  async function call(fn, fallback) {
    try {
      return (await fn()) || { ok: false, error: fallback };
    } catch (e) {
      return { ok: false, error: (e && e.message) || fallback };
    }
  }

  // ---- markup ----

  function fieldsHtml(mode) {
    const { html } = QM_UI;
    if (mode === "otp") {
      return html`<div class="qm-login-field">
          <input class="qm-login-input" data-f="phone" type="text" inputmode="numeric" autocomplete="tel" placeholder="输入手机号" aria-label="手机号">
          <button type="button" class="qm-login-clear" data-act="clear" title="清空" aria-label="清空" hidden>${icon("close", 14)}</button>
        </div>
        <div class="qm-login-field">
          <input class="qm-login-input" data-f="code" type="text" inputmode="numeric" autocomplete="one-time-code" placeholder="输入验证码" aria-label="验证码">
          <button type="button" class="qm-login-send" data-act="send">获取验证码</button>
        </div>`;
    }
    return html`<div class="qm-login-field">
        <input class="qm-login-input" data-f="account" type="text" autocomplete="username" placeholder="手机号或用户名" aria-label="账号">
      </div>
      <div class="qm-login-field">
        <input class="qm-login-input" data-f="password" type="password" autocomplete="current-password" placeholder="密码" aria-label="密码">
      </div>`;
  }

  function cardHtml() {
    const defaultEnv = window.QM_CLOUD ? QM_CLOUD.DEFAULT_ENV : "";
    return QM_UI.html`<div class="qm-login-card" role="dialog" aria-modal="true" aria-labelledby="qm-login-title">
      <div class="qm-login-head">
        <button type="button" class="icon-btn qm-login-icon" data-act="gear" title="服务设置" aria-label="服务设置" aria-controls="qm-login-env">${icon("settings", 18)}</button>
        <button type="button" class="icon-btn qm-login-icon" data-act="close" title="关闭" aria-label="关闭">${icon("close", 18)}</button>
      </div>
      <div class="qm-login-brand">
        <img class="qm-login-logo" alt="栖木待办" width="48" height="48">
        <h2 id="qm-login-title">登录</h2>
        <p>掌控时间，开启高效生活</p>
      </div>
      <div class="qm-login-fields"></div>
      <button type="button" class="qm-login-submit" data-act="submit"></button>
      <div class="qm-login-alt">
        <button type="button" class="qm-login-link" data-act="wechat">微信登录</button>
        <span class="qm-login-sep" aria-hidden="true">|</span>
        <button type="button" class="qm-login-link" data-act="mode"></button>
      </div>
      <div class="qm-login-legal">登录即代表同意<button type="button" class="qm-login-link" data-act="terms">《用户协议》</button><button
        type="button" class="qm-login-link" data-act="privacy">《隐私政策》</button></div>
      <div class="qm-login-env" id="qm-login-env" hidden>
        <label class="qm-login-env-label" for="qm-login-env-input">服务地址</label>
        <div class="qm-login-env-row">
          <input id="qm-login-env-input" class="qm-login-input" type="text" spellcheck="false" autocomplete="off" placeholder="${defaultEnv}">
          <button type="button" class="qm-login-env-save" data-act="save-env">保存</button>
        </div>
        <p class="qm-login-hint">默认连线上后端；改成本机地址即可做本地联调，改完自动重连。</p>
      </div>
    </div>`;
  }

  // ---- state and painting ----

  const part = (s, sel) => s.mask.querySelector(sel);
  const field = (s, name) => part(s, '[data-f="' + name + '"]');
  const val = (s, name) => (field(s, name) ? field(s, name).value : "");

  function paint(s) {
    const submit = part(s, ".qm-login-submit");
    if (s.mode === "otp") {
      const phoneOk = PHONE_RE.test(val(s, "phone"));
      const send = part(s, ".qm-login-send");
      send.disabled = s.countdown > 0 || s.sending || !phoneOk;
      send.textContent = s.sending ? "发送中…" : s.countdown > 0 ? s.countdown + "s 后重发" : "获取验证码";
      part(s, ".qm-login-clear").hidden = !val(s, "phone");
      submit.disabled = s.signingIn || !phoneOk || val(s, "code").length < 4;
      submit.textContent = s.signingIn ? "登录中…" : "登录 / 注册";
    } else {
      submit.disabled = s.signingIn || !val(s, "account").trim() || !val(s, "password");
      submit.textContent = s.signingIn ? "登录中…" : "登录";
    }
  }

  function renderMode(s) {
    part(s, ".qm-login-fields").innerHTML = fieldsHtml(s.mode);
    part(s, '[data-act="mode"]').textContent = s.mode === "otp" ? "用密码登录" : "用验证码登录";
    paint(s);
  }

  function stopCountdown(s) {
    clearInterval(s.timer);
    s.timer = null;
    s.countdown = 0;
  }

  function startCountdown(s) {
    stopCountdown(s);
    s.countdown = COUNTDOWN;
    s.timer = setInterval(() => {
      s.countdown -= 1;
      if (s.countdown <= 0) stopCountdown(s);
      paint(s);
    }, 1000);
  }

  // ---- brand logo ----

  function showLogo(img, url) {
    img.onerror = () => {
      img.onerror = null;
      img.src = BUILTIN_LOGO;
    };
    img.src = url || BUILTIN_LOGO;
  }

  function probe(url) {
    return new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(true);
      img.onerror = () => resolve(false);
      img.src = url;
    });
  }

  /** The logo URL the server's branding names, or "" on any failure. */
  async function fetchBrandLogo(env) {
    const r = await QM_ENDPOINTS.branding();
    const status = r && r.__status;
    if (!r || !(status >= 200 && status < 300) || r.ok === false) return "";
    const logo = String(r.pcLogo || r.logo || "").trim();
    if (!logo) return "";
    if (/^https?:\/\//i.test(logo)) return logo;
    const origin = env.replace(/\/+$/, "").replace(/\/api$/i, "");
    return origin + (logo.startsWith("/") ? "" : "/") + logo;
  }

  async function loadLogo(s) {
    showLogo(part(s, ".qm-login-logo"), verifiedLogo || load(LOGO_KEY).trim());
    const env = window.QM_CLOUD ? QM_CLOUD.getEnv() : "";
    if (verifiedLogo || !env) return;
    const url = await fetchBrandLogo(env);
    if (!url) return;
    if (!(await probe(url))) {
      console.warn("[login] brand logo did not load:", url);
      return;
    }
    // An answer from a server that is no longer in effect must not become the logo.
    if (QM_CLOUD.getEnv() !== env || verifiedLogo) return;
    verifiedLogo = url;
    store(LOGO_KEY, url);
    if (st === s) showLogo(part(s, ".qm-login-logo"), url);
  }

  // ---- service address ----

  function setPanel(s, open) {
    const panel = part(s, ".qm-login-env");
    panel.hidden = !open;
    part(s, '[data-act="gear"]').setAttribute("aria-expanded", String(open));
    if (open) part(s, "#qm-login-env-input").value = QM_CLOUD.getEnv() || QM_CLOUD.DEFAULT_ENV;
  }

  /** Whether the caller let the local data go; a failing check keeps it. */
  async function released(check) {
    try {
      return (await check()) === true;
    } catch (e) {
      console.warn("[login] beforeEnvChange:", e);
      return false;
    }
  }

  async function saveEnv(s) {
    if (s.savingEnv) return;
    const input = part(s, "#qm-login-env-input");
    const v = input.value.trim();
    if (!isFullAddress(v)) {
      refuse(input, "请输入完整地址，如 " + QM_CLOUD.DEFAULT_ENV);
      return;
    }
    // Captured now: the mirror must be emptied for the new server even if the dialog closes
    // while the session reconnects, or the next push would carry one server's data to another.
    // The same server keeps the local data: it is merged with the account's again.
    const { onEnvChange, beforeEnvChange } = s.opts;
    const sameServer = QM_CLOUD.isSameServer(v);
    s.savingEnv = true;
    part(s, ".qm-login-env-save").disabled = true;
    if (!sameServer && typeof beforeEnvChange === "function" && !(await released(beforeEnvChange))) {
      s.savingEnv = false;
      if (st === s) part(s, ".qm-login-env-save").disabled = false;
      return;
    }
    QM_CLOUD.setEnv(v);
    input.value = QM_CLOUD.getEnv();
    await call(() => QM_CLOUD.init(), "");
    if (st === s) {
      toast(QM_CLOUD.isEnabled() ? "服务地址已保存并连接" : "已保存，但连接失败");
      verifiedLogo = "";
      loadLogo(s);
    }
    try {
      if (typeof onEnvChange === "function") await onEnvChange({ sameServer });
    } catch (e) {
      console.warn("[login] onEnvChange:", e);
    }
    s.savingEnv = false;
    if (st === s) part(s, ".qm-login-env-save").disabled = false;
  }

  // ---- sending and signing in ----

  async function sendCode(s) {
    if (s.sending || s.countdown > 0) return;
    const phone = val(s, "phone");
    if (!PHONE_RE.test(phone)) {
      refuse(field(s, "phone"), "请输入正确的 11 位手机号");
      return;
    }
    s.sending = true;
    paint(s);
    const r = await call(() => QM_CLOUD.sendPhone(phone), "");
    if (st !== s) return;
    s.sending = false;
    if (!r.ok) {
      toast("发送失败：" + (r.error || "请稍后重试"));
      paint(s);
      return;
    }
    s.sentPhone = phone;
    startCountdown(s);
    paint(s);
    toast("验证码已发送");
    const code = field(s, "code");
    if (code) code.focus();
  }

  // Checks the form; answers the request to run, or null after telling the user what is missing.
  function signInRequest(s) {
    if (s.mode === "otp") {
      const phone = val(s, "phone");
      const code = val(s, "code");
      if (!PHONE_RE.test(phone)) return refuse(field(s, "phone"), "请输入正确的 11 位手机号"), null;
      if (code.length < 4) return refuse(field(s, "code"), "请输入验证码"), null;
      if (s.sentPhone && s.sentPhone !== phone) return refuse(field(s, "phone"), "手机号已修改，请重新获取验证码"), null;
      return { run: () => QM_CLOUD.verifyPhone(code), fail: "校验失败：", fallback: "验证码错误" };
    }
    const account = val(s, "account").trim();
    const password = val(s, "password");
    if (!account || !password) return refuse(field(s, account ? "password" : "account"), "请输入账号和密码"), null;
    return { run: () => QM_CLOUD.signIn(account, password), fail: "登录失败：", fallback: "账号或密码错误" };
  }

  async function submit(s) {
    if (s.signingIn) return;
    const req = signInRequest(s);
    if (!req) return;
    const onSuccess = s.opts.onSuccess;
    s.signingIn = true;
    paint(s);
    const r = await call(req.run, "");
    if (st === s) {
      s.signingIn = false;
      if (!r.ok) {
        toast(req.fail + (r.error || req.fallback));
        paint(s);
        return;
      }
      close();
      toast("登录成功");
    } else if (!r.ok) {
      return;
    }
    // The session now holds the account even if the dialog was closed meanwhile: the local data
    // must still be handed over to it, or the anonymous mirror would be pushed into the account.
    try {
      if (typeof onSuccess === "function") await onSuccess();
    } catch (e) {
      console.warn("[login] onSuccess:", e);
    }
  }

  // ---- events ----

  function onClick(s, ev) {
    const btn = ev.target.closest("[data-act]");
    if (!btn || btn.disabled) return;
    switch (btn.dataset.act) {
      case "close":
        return close();
      case "gear": {
        const open = part(s, ".qm-login-env").hidden;
        setPanel(s, open);
        store(SETTINGS_KEY, open ? "1" : "0");
        if (open) part(s, "#qm-login-env-input").focus();
        return;
      }
      case "clear": {
        const phone = field(s, "phone");
        phone.value = "";
        phone.focus();
        return paint(s);
      }
      case "send":
        return sendCode(s);
      case "submit":
        return submit(s);
      case "mode":
        s.mode = s.mode === "otp" ? "password" : "otp";
        renderMode(s);
        loadLogo(s);
        return part(s, ".qm-login-input").focus();
      case "wechat":
        return toast("微信登录尚未接入，请先用手机号验证码登录");
      case "terms":
        return toast("《用户协议》页面待接入");
      case "privacy":
        return toast("《隐私政策》页面待接入");
      case "save-env":
        return saveEnv(s);
    }
  }

  function onInput(s, ev) {
    const f = ev.target.dataset && ev.target.dataset.f;
    if (f === "phone" || f === "code") {
      const clean = digits(ev.target.value, f === "phone" ? 11 : 6);
      if (ev.target.value !== clean) ev.target.value = clean;
    }
    if (f) paint(s);
  }

  // Tab stays inside the card while the dialog is open.
  function trapTab(s, ev) {
    const list = [...s.mask.querySelectorAll("button, input")].filter((el) => !el.disabled && !el.closest("[hidden]"));
    if (!list.length) return;
    const first = list[0];
    const last = list[list.length - 1];
    if (ev.shiftKey && document.activeElement === first) {
      ev.preventDefault();
      last.focus();
    } else if (!ev.shiftKey && document.activeElement === last) {
      ev.preventDefault();
      first.focus();
    }
  }

  function onKeyDown(s, ev) {
    if (ev.key === "Tab") return trapTab(s, ev);
    if (ev.key !== "Enter" || ev.isComposing) return;
    if (ev.target.id === "qm-login-env-input") {
      ev.preventDefault();
      return saveEnv(s);
    }
    const f = ev.target.dataset && ev.target.dataset.f;
    if (!f) return;
    ev.preventDefault();
    // The first field moves on to the second; the second submits (and explains what is missing).
    const next = { phone: "code", account: "password" }[f];
    if (next) field(s, next).focus();
    else submit(s);
  }

  // Escape belongs to this dialog first, before any other handler of the page.
  function onEscape(ev) {
    if (ev.key !== "Escape" || !st) return;
    ev.preventDefault();
    ev.stopImmediatePropagation();
    close();
  }

  // ---- open / close ----

  function open(opts) {
    if (st) return;
    if (!window.QM_CLOUD) {
      toast("云服务未加载");
      return;
    }
    const mask = document.createElement("div");
    mask.className = "qm-login-mask";
    mask.innerHTML = cardHtml();
    const s = (st = {
      mask,
      mode: "otp",
      countdown: 0,
      timer: null,
      sending: false,
      signingIn: false,
      savingEnv: false,
      sentPhone: "",
      opts: opts || {},
      // Remembered by what it is, so a redrawn opener's successor gets the focus back.
      returnFocus: QM_UI.focusTrail ? QM_UI.focusTrail() : null,
    });
    mask.addEventListener("mousedown", (ev) => {
      if (ev.target === mask) close();
    });
    mask.addEventListener("click", (ev) => onClick(s, ev));
    mask.addEventListener("input", (ev) => onInput(s, ev));
    mask.addEventListener("keydown", (ev) => onKeyDown(s, ev));
    window.addEventListener("keydown", onEscape, true);
    renderMode(s);
    setPanel(s, load(SETTINGS_KEY) === "1");
    (document.getElementById("modal-root") || document.body).appendChild(mask);
    loadLogo(s);
    field(s, "phone").focus();
  }

  function close() {
    const s = st;
    if (!s) return;
    st = null;
    stopCountdown(s);
    s.opts = {};
    window.removeEventListener("keydown", onEscape, true);
    const hadFocus = s.mask.contains(document.activeElement);
    s.mask.remove();
    if ((hadFocus || document.activeElement === document.body) && s.returnFocus) QM_UI.refocus(s.returnFocus);
  }

  /**
   * Opens the dialog with the frame's handling of a sign-in and of a server change; before another
   * server is set, the local data is released (pushed, or given up by the user's choice).
   */
  function openForShell() {
    const after = (reason) => (opts) =>
      window.QM_SHELL && typeof QM_SHELL.afterAuthChange === "function" ? QM_SHELL.afterAuthChange(reason, opts) : undefined;
    open({
      onSuccess: after("login"),
      onEnvChange: after("env"),
      beforeEnvChange: () => (window.QM_IDENTITY ? QM_IDENTITY.release("env") : true),
    });
  }

  window.QM_LOGIN = {
    open,
    close,
    isOpen: () => !!st,
    openForShell,
    isFullAddress,
    BUILTIN_LOGO,
  };
})();
