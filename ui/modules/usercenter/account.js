(function () {
  "use strict";
  // The account dialogs of the user center: nickname, phone binding (SMS code with a 60-second
  // countdown, and proof of ownership where the account already has a way in), password, and signing in or out. Profile fields are written as one commit of a
  // copy of `mine` with the one key changed, so keys written by other clients survive.

  const COUNTDOWN_S = 60;

  const U = () => window.QM_UI;
  const R = () => window.QM_UC_RULES;
  const toast = (msg) => U().toast(msg);

  function configured() {
    const c = window.QM_CLOUD;
    try {
      return !!(c && c.isConfigured());
    } catch (_) {
      return false;
    }
  }

  /** An account call that never throws: a thrown error becomes { ok: false, error }. */
  async function attempt(fn) {
    try {
      const r = await fn();
      return r && typeof r === "object" ? r : { ok: false };
    } catch (e) {
      return { ok: false, error: (e && e.message) || String(e) };
    }
  }

  // Enter in a field presses the dialog's main button (not while an input method composes).
  function enterPresses(node, button) {
    node.addEventListener("keydown", (e) => {
      if (e.key !== "Enter" || e.isComposing || e.keyCode === 229 || !e.target.matches("input")) return;
      e.preventDefault();
      node.querySelector(button).click();
    });
  }

  // ---- nickname -------------------------------------------------------------------------------

  function editNickname(ctx) {
    const { html } = U();
    const current = typeof ctx.mine().nickname === "string" ? ctx.mine().nickname : "";
    U().openModal({
      title: "编辑昵称",
      okLabel: "保存",
      cls: "uc-dialog",
      bodyHtml: html`<label class="field"><span class="field-label">昵称</span>
          <input class="input" data-f="nickname" type="text" maxlength="${R().NICK_MAX}" value="${current}" autocomplete="nickname"></label>
        <p class="field-hint">昵称是同步字段，改完手机端也会跟着变。</p>`,
      onReady(node) {
        enterPresses(node, "[data-act='ok']");
        node.querySelector("[data-f='nickname']").select();
      },
      onOk(node) {
        const name = node.querySelector("[data-f='nickname']").value.trim();
        if (!name) {
          toast("昵称不能为空");
          return false;
        }
        window.QM_ACTIONS.setMineField("nickname", name);
        toast("已保存");
        ctx.focusLater("nickname");
        return true;
      },
    });
  }

  // ---- SMS codes ------------------------------------------------------------------------------

  /** Markup of a code field with its send button; `f` names the field, `label` its caption. */
  function codeField(f, label) {
    const { html } = U();
    return html`<div class="field"><label class="field-label" for="uc-${f}">${label}</label>
      <div class="uc-code-row">
        <input id="uc-${f}" class="input" data-f="${f}" type="text" inputmode="numeric" autocomplete="one-time-code" placeholder="6 位验证码">
        <button type="button" class="btn" data-act="send" data-for="${f}">获取验证码</button>
      </div></div>`;
  }

  /**
   * Makes the send button of code field `f` send a code to `phoneOf()` and count down 60 seconds
   * before the next one. Owned by `life`: disposing it stops the countdown.
   */
  function codeSender(life, node, f, phoneOf) {
    const button = node.querySelector(`[data-act='send'][data-for='${f}']`);
    let left = 0;
    let sending = false;
    let stopCountdown = () => {};
    const paint = () => {
      if (sending) [button.textContent, button.disabled] = ["发送中…", true];
      else if (left > 0) [button.textContent, button.disabled] = [`${left} 秒后重发`, true];
      else [button.textContent, button.disabled] = ["获取验证码", false];
    };
    button.addEventListener("click", async () => {
      if (sending || left > 0) return;
      const phone = phoneOf();
      if (!R().isPhone(phone)) {
        toast("手机号格式不对（11 位大陆手机号）");
        return;
      }
      sending = true;
      paint();
      const r = await attempt(() => window.QM_CLOUD.sendPhone(phone));
      if (life.disposed) return;
      sending = false;
      if (!r.ok) {
        paint();
        toast(r.error || "发送失败");
        return;
      }
      toast("验证码已发送，请查收短信");
      left = COUNTDOWN_S;
      paint();
      stopCountdown = life.every(1000, () => {
        left -= 1;
        if (left <= 0) stopCountdown();
        paint();
      });
      node.querySelector(`[data-f='${f}']`).focus();
    });
  }

  /** Keeps code fields to six digits and phone fields to eleven as the user types. */
  function digitsOnly(node) {
    node.addEventListener("input", (e) => {
      const f = e.target.getAttribute("data-f");
      if (!f || e.target.type === "password") return;
      const clean = R().digits(e.target.value, f === "phone" ? 11 : 6);
      if (clean !== e.target.value) e.target.value = clean;
    });
  }

  /** The signed-in profile: whether the account has a password and its current phone. */
  function accountProfile() {
    const prof = (window.QM_CLOUD && window.QM_CLOUD.getProfile()) || {};
    return { hasPassword: !!prof.hasPassword, phone: typeof prof.phone === "string" ? prof.phone : "" };
  }

  // ---- phone ----------------------------------------------------------------------------------

  // Changing how an account is signed in to needs more than its token: an account with a
  // password proves it with that password, one with only a phone with a code sent to that phone.
  function openPhone(ctx) {
    if (!configured()) {
      toast("还没连接服务端，先在「服务地址」里配一下");
      return;
    }
    const { html } = U();
    const life = ctx.scope.child("phone-dialog");
    const prof = accountProfile();
    const proof = prof.hasPassword ? "password" : prof.phone ? "currentCode" : "";
    let binding = false;
    const dialog = U().openModal({
      title: "绑定手机号",
      hideFoot: true,
      cls: "uc-dialog uc-phone",
      onCancel: () => life.dispose(),
      bodyHtml: html`${proof === "password" ? html`<label class="field"><span class="field-label">当前密码</span>
          <input class="input" data-f="password" type="password" autocomplete="current-password" placeholder="确认是你本人"></label>` : ""}
        ${proof === "currentCode" ? html`${codeField("currentCode", "当前手机验证码")}
          <p class="field-hint">先向当前手机号 ${U().maskPhone(prof.phone)} 要一个验证码，确认是你本人。</p>` : ""}
        <label class="field"><span class="field-label">${prof.phone ? "新手机号" : "手机号"}</span>
          <input class="input" data-f="phone" type="text" inputmode="numeric" autocomplete="tel" placeholder="11 位手机号"></label>
        ${codeField("code", "验证码")}
        <button type="button" class="btn btn-primary btn-block" data-act="bind">确认绑定</button>`,
      onReady(node) {
        digitsOnly(node);
        codeSender(life, node, "code", () => field(node, "phone").value);
        if (proof === "currentCode") codeSender(life, node, "currentCode", () => prof.phone);
        node.querySelector("[data-act='bind']").addEventListener("click", () => bind(node));
        enterPresses(node, "[data-act='bind']");
      },
    });
    // Leaving the user center closes the dialog; closing it stops the countdown.
    life.own(() => dialog.close());

    const field = (node, f) => node.querySelector(`[data-f='${f}']`);

    async function bind(node) {
      if (binding) return;
      const phone = field(node, "phone").value;
      const code = field(node, "code").value;
      const given = proof ? field(node, proof).value : "";
      if (proof === "password" && !given) return toast("请输入当前密码");
      if (proof === "currentCode" && !R().isCode(given)) return toast("请输入发送到当前手机号的 6 位验证码");
      if (!R().isPhone(phone)) return toast("手机号格式不对（11 位大陆手机号）");
      if (!R().isCode(code)) return toast("验证码是 6 位数字");
      const b = node.querySelector("[data-act='bind']");
      binding = true;
      [b.textContent, b.disabled] = ["绑定中…", true];
      const r = await attempt(() => window.QM_CLOUD.bindPhone(phone, code, proof ? { [proof]: given } : undefined));
      binding = false;
      if (!r.ok) {
        if (!life.disposed) [b.textContent, b.disabled] = ["确认绑定", false];
        toast(r.error || "绑定失败");
        return;
      }
      const masked = U().maskPhone(typeof r.phone === "string" && r.phone ? r.phone : phone);
      window.QM_ACTIONS.setMineField("phoneMasked", masked);
      life.dispose(); // stops the countdown and closes the dialog
      toast("已绑定 " + masked);
      ctx.redraw();
      ctx.focusLater("phone");
    }
  }

  // ---- password -------------------------------------------------------------------------------

  // A first password on an account with a phone needs a code sent to that phone.
  function openPassword(ctx) {
    const { html } = U();
    const prof = accountProfile();
    const has = prof.hasPassword;
    const needsCode = !has && !!prof.phone;
    const max = R().PASSWORD_MAX;
    const phone = U().maskPhone(prof.phone);
    const life = ctx.scope.child("password-dialog");
    const pwd = (f, label, placeholder, auto) => html`<label class="field"><span class="field-label">${label}</span>
      <input class="input" data-f="${f}" type="password" maxlength="${max}" placeholder="${placeholder}" autocomplete="${auto}"></label>`;
    let submitting = false;
    const dialog = U().openModal({
      title: has ? "修改登录密码" : "设置登录密码",
      okLabel: has ? "确认修改" : "确认设置",
      cls: "uc-dialog uc-password",
      onCancel: () => life.dispose(),
      bodyHtml: html`${has ? pwd("current", "当前密码", "请输入现在的登录密码", "current-password") : ""}
        ${pwd("next", "新密码", "不少于 6 位", "new-password")}
        ${pwd("confirm", "确认新密码", "再输一次", "new-password")}
        ${needsCode ? codeField("code", "手机验证码") : ""}
        <p class="field-error" data-f="error" role="alert"></p>
        <p class="field-hint">${has ? "设置后可以用「手机号 + 密码」登录，也可以继续用验证码登录。" : "还没设过密码：设置后除了验证码，也能用「手机号 + 密码」登录。"}</p>
        ${phone ? html`<p class="field-hint">登录账号：${phone}</p>` : ""}`,
      onReady(node) {
        digitsOnly(node);
        if (needsCode) codeSender(life, node, "code", () => prof.phone);
        enterPresses(node, "[data-act='ok']");
      },
      onOk(node) {
        if (submitting) return false;
        const value = (f) => {
          const input = node.querySelector(`[data-f='${f}']`);
          return input ? input.value : "";
        };
        const line = node.querySelector("[data-f='error']");
        let problem = R().passwordError({ needsCurrent: has, current: value("current"), next: value("next"), confirm: value("confirm") });
        if (!problem && needsCode && !R().isCode(value("code"))) problem = "请输入发送到当前手机号的 6 位验证码";
        line.textContent = problem;
        if (problem) return false;
        const okBtn = node.querySelector("[data-act='ok']");
        const label = okBtn.textContent;
        submitting = true;
        [okBtn.textContent, okBtn.disabled] = ["提交中…", true];
        return attempt(() => window.QM_CLOUD.changePassword(has ? value("current") : "", value("next"), needsCode ? value("code") : "")).then((r) => {
          submitting = false;
          if (!r.ok) {
            line.textContent = r.error || "提交失败";
            [okBtn.textContent, okBtn.disabled] = [label, false];
            return false;
          }
          life.dispose();
          toast(has ? "密码已修改" : "密码已设置");
          ctx.redraw();
          ctx.focusLater("password");
          return true;
        });
      },
    });
    // Leaving the user center closes the dialog; closing it stops the countdown.
    life.own(() => dialog.close());
  }

  // ---- sign in / out --------------------------------------------------------------------------

  async function signInOrOut(ctx) {
    const c = window.QM_CLOUD;
    const account = !!(c && c.isConfigured() && c.isAccount());
    if (!account) {
      if (window.QM_LOGIN) window.QM_LOGIN.openForShell();
      else toast("登录未加载");
      return;
    }
    const yes = await U().confirm({
      title: "退出登录",
      body: "退出后回到本机匿名身份，云端数据不会被删除，重新登录即可恢复。",
      danger: true,
      okLabel: "退出",
    });
    if (!yes) return;
    // Unsynced changes go to the server first; the user is asked before any are discarded.
    const r = await attempt(() => window.QM_IDENTITY.signOut());
    if (!r.cancelled) toast(r.ok ? "已退出，回到本机匿名" : "已退出登录，但没能连上服务端：" + (r.error || "匿名登录失败"));
    ctx.focusLater("auth");
  }

  window.QM_UC_ACCOUNT = { editNickname, openPhone, openPassword, signInOrOut };
})();
