(function () {
  "use strict";
  // The account dialogs of the user center: nickname, phone binding (SMS code with a 60-second
  // countdown), password, and signing in or out. Profile fields are written as one commit of a
  // copy of `mine` with the one key changed, so keys written by other clients survive.

  const COUNTDOWN_S = 60;

  const U = () => window.QM_UI;
  const R = () => window.QM_UC_RULES;
  const toast = (msg) => U().toast(msg);

  /** Commits `mine` with one key changed. */
  function editMine(key, value) {
    const m = window.QM_STORE.field("mine");
    window.QM_ACTIONS.commit({ mine: { ...(m && typeof m === "object" ? m : {}), [key]: value } });
  }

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
        editMine("nickname", name);
        toast("已保存");
        ctx.focusLater("nickname");
        return true;
      },
    });
  }

  // ---- phone ----------------------------------------------------------------------------------

  function openPhone(ctx) {
    if (!configured()) {
      toast("还没连接服务端，先在「服务地址」里配一下");
      return;
    }
    const { html } = U();
    const life = ctx.scope.child("phone-dialog");
    let left = 0;
    let stopCountdown = () => {};
    let sending = false;
    let binding = false;
    const dialog = U().openModal({
      title: "绑定手机号",
      hideFoot: true,
      cls: "uc-dialog uc-phone",
      onCancel: () => life.dispose(),
      bodyHtml: html`<label class="field"><span class="field-label">手机号</span>
          <input class="input" data-f="phone" type="text" inputmode="numeric" autocomplete="tel" placeholder="11 位手机号"></label>
        <div class="field"><label class="field-label" for="uc-code">验证码</label>
          <div class="uc-code-row">
            <input id="uc-code" class="input" data-f="code" type="text" inputmode="numeric" autocomplete="one-time-code" placeholder="6 位验证码">
            <button type="button" class="btn" data-act="send">获取验证码</button>
          </div></div>
        <button type="button" class="btn btn-primary btn-block" data-act="bind">确认绑定</button>`,
      onReady(node) {
        node.addEventListener("input", (e) => {
          const f = e.target.getAttribute("data-f");
          if (!f) return;
          const clean = R().digits(e.target.value, f === "phone" ? 11 : 6);
          if (clean !== e.target.value) e.target.value = clean;
        });
        node.addEventListener("click", (e) => {
          const b = e.target.closest("[data-act]");
          if (b && b.dataset.act === "send") send(node);
          else if (b && b.dataset.act === "bind") bind(node);
        });
        enterPresses(node, "[data-act='bind']");
      },
    });
    // Leaving the user center closes the dialog; closing it stops the countdown.
    life.own(() => dialog.close());

    const field = (node, f) => node.querySelector(`[data-f='${f}']`);

    function paintSend(node) {
      const b = node.querySelector("[data-act='send']");
      if (sending) [b.textContent, b.disabled] = ["发送中…", true];
      else if (left > 0) [b.textContent, b.disabled] = [`${left} 秒后重发`, true];
      else [b.textContent, b.disabled] = ["获取验证码", false];
    }

    async function send(node) {
      if (sending || left > 0) return;
      const phone = field(node, "phone").value;
      if (!R().isPhone(phone)) {
        toast("手机号格式不对（11 位大陆手机号）");
        return;
      }
      sending = true;
      paintSend(node);
      const r = await attempt(() => window.QM_CLOUD.sendPhone(phone));
      if (life.disposed) return;
      sending = false;
      if (!r.ok) {
        paintSend(node);
        toast(r.error || "发送失败");
        return;
      }
      toast("验证码已发送，请查收短信");
      left = COUNTDOWN_S;
      paintSend(node);
      stopCountdown = life.every(1000, () => {
        left -= 1;
        if (left <= 0) stopCountdown();
        paintSend(node);
      });
      field(node, "code").focus();
    }

    async function bind(node) {
      if (binding) return;
      const phone = field(node, "phone").value;
      const code = field(node, "code").value;
      if (!R().isPhone(phone)) return toast("手机号格式不对（11 位大陆手机号）");
      if (!R().isCode(code)) return toast("验证码是 6 位数字");
      const b = node.querySelector("[data-act='bind']");
      binding = true;
      [b.textContent, b.disabled] = ["绑定中…", true];
      const r = await attempt(() => window.QM_CLOUD.bindPhone(phone, code));
      binding = false;
      if (!r.ok) {
        if (!life.disposed) [b.textContent, b.disabled] = ["确认绑定", false];
        toast(r.error || "绑定失败");
        return;
      }
      const masked = U().maskPhone(typeof r.phone === "string" && r.phone ? r.phone : phone);
      editMine("phoneMasked", masked);
      life.dispose(); // stops the countdown and closes the dialog
      toast("已绑定 " + masked);
      ctx.redraw();
      ctx.focusLater("phone");
    }
  }

  // ---- password -------------------------------------------------------------------------------

  function openPassword(ctx) {
    const { html } = U();
    const prof = (window.QM_CLOUD && window.QM_CLOUD.getProfile()) || {};
    const has = !!prof.hasPassword;
    const max = R().PASSWORD_MAX;
    const phone = U().maskPhone(typeof prof.phone === "string" ? prof.phone : "");
    const pwd = (f, label, placeholder, auto) => html`<label class="field"><span class="field-label">${label}</span>
      <input class="input" data-f="${f}" type="password" maxlength="${max}" placeholder="${placeholder}" autocomplete="${auto}"></label>`;
    let submitting = false;
    U().openModal({
      title: has ? "修改登录密码" : "设置登录密码",
      okLabel: has ? "确认修改" : "确认设置",
      cls: "uc-dialog uc-password",
      bodyHtml: html`${has ? pwd("current", "当前密码", "请输入现在的登录密码", "current-password") : ""}
        ${pwd("next", "新密码", "不少于 6 位", "new-password")}
        ${pwd("confirm", "确认新密码", "再输一次", "new-password")}
        <p class="field-error" data-f="error" role="alert"></p>
        <p class="field-hint">${has ? "设置后可以用「手机号 + 密码」登录，也可以继续用验证码登录。" : "还没设过密码：设置后除了验证码，也能用「手机号 + 密码」登录。"}</p>
        ${phone ? html`<p class="field-hint">登录账号：${phone}</p>` : ""}`,
      onReady(node) {
        enterPresses(node, "[data-act='ok']");
      },
      onOk(node) {
        if (submitting) return false;
        const value = (f) => {
          const input = node.querySelector(`[data-f='${f}']`);
          return input ? input.value : "";
        };
        const line = node.querySelector("[data-f='error']");
        const problem = R().passwordError({ needsCurrent: has, current: value("current"), next: value("next"), confirm: value("confirm") });
        line.textContent = problem;
        if (problem) return false;
        const okBtn = node.querySelector("[data-act='ok']");
        const label = okBtn.textContent;
        submitting = true;
        [okBtn.textContent, okBtn.disabled] = ["提交中…", true];
        return attempt(() => window.QM_CLOUD.changePassword(has ? value("current") : "", value("next"))).then((r) => {
          submitting = false;
          if (!r.ok) {
            line.textContent = r.error || "提交失败";
            [okBtn.textContent, okBtn.disabled] = [label, false];
            return false;
          }
          toast(has ? "密码已修改" : "密码已设置");
          ctx.redraw();
          ctx.focusLater("password");
          return true;
        });
      },
    });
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
    const r = await attempt(() => c.signOutAccount());
    if (window.QM_SHELL) await window.QM_SHELL.afterAuthChange("logout");
    toast(r.ok ? "已退出，回到本机匿名" : "已退出登录，但没能连上服务端：" + (r.error || "匿名登录失败"));
    ctx.focusLater("auth");
  }

  window.QM_UC_ACCOUNT = { editMine, editNickname, openPhone, openPassword, signInOrOut };
})();
