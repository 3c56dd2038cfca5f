(function () {
  "use strict";
  // Feedback (module `feedback`): one type, a description and an optional contact sent to the
  // server. The typed values survive every redraw and every failure; nothing is kept locally.

  const TYPES = Object.freeze([["feature", "功能建议"], ["bug", "Bug反馈"], ["other", "其他"]]);
  const TEXT_MAX = 2000;
  const CONTACT_MAX = 200;
  const OFFLINE = "网络不通，请检查网络后重试";
  const html = (...a) => window.QM_UI.html(...a);

  function open() {
    if (window.QM_SHELL) window.QM_SHELL.go("feedback");
  }

  /** The request body of a form. */
  const request = (f) => ({ kind: f.kind, text: f.text.trim(), contact: f.contact.trim() });

  /** The toast of a refused submission: the server's message, else its error, else a fallback. */
  function refusal(answer) {
    const pick = (v) => (typeof v === "string" && v.trim() ? v.trim() : "");
    return (answer && (pick(answer.message) || pick(answer.error))) || "提交失败，请稍后再试";
  }

  function page(f) {
    const U = window.QM_UI;
    return html`<form class="fb" data-fb="form" novalidate>
      <fieldset class="fb-field"><legend class="field-label">反馈类型</legend>
        <div class="fb-chips">${TYPES.map(([key, label]) => html`<button type="button" class="fb-chip${f.kind === key ? " on" : ""}"
          data-kind="${key}" data-focus="kind-${key}" aria-pressed="${f.kind === key ? "true" : "false"}">${label}</button>`)}</div></fieldset>
      <label class="field"><span class="field-label">问题描述</span>
        <textarea class="textarea fb-text" rows="6" maxlength="${TEXT_MAX}" data-focus="text"
          placeholder="请详细描述您的建议或遇到的 Bug，以便我们更好改进...">${f.text}</textarea>
        <span class="fb-count">${f.text.length + " / " + TEXT_MAX}</span></label>
      <label class="field"><span class="field-label">联系方式</span>
        <input class="input fb-contact" type="text" maxlength="${CONTACT_MAX}" data-focus="contact"
          placeholder="预留联系方式（微信号/邮箱），方便我们跟进解决（选填）" value="${f.contact}"></label>
      <button type="submit" class="btn btn-primary fb-submit" data-focus="submit"${f.sending ? html` aria-busy="true" aria-disabled="true"` : ""}>
        ${f.sending ? html`<span class="spinner" aria-hidden="true"></span>` : U.icon("send", 16)}<span>提交反馈</span></button>
    </form>`;
  }

  function mount(body, api) {
    const { scope } = api;
    const U = window.QM_UI;
    const f = { kind: "feature", text: "", contact: "", sending: false };
    const draw = () => window.QM_REDRAW.keepingFocus(body, () => { body.innerHTML = page(f); });

    async function submit() {
      if (f.sending) return;
      if (!f.text.trim()) {
        U.toast("请先写下您的建议或遇到的问题");
        return body.querySelector(".fb-text").focus();
      }
      if (!window.QM_ENDPOINTS.configured()) return U.toast(OFFLINE);
      f.sending = true;
      draw();
      const answer = await window.QM_ENDPOINTS.sendFeedback(request(f));
      if (scope.disposed) return;
      f.sending = false;
      if (!answer) {
        draw();
        return U.toast(OFFLINE);
      }
      if (answer.ok !== true) {
        draw();
        return U.toast(refusal(answer));
      }
      U.toast("感谢您的反馈");
      const center = window.QM_MODULES && window.QM_MODULES.usercenter;
      if (center && typeof center.open === "function") center.open("myinfo");
      else api.go("usercenter");
    }

    api.setTop({ title: "意见反馈" });
    scope.on(body, "submit", (e) => {
      e.preventDefault();
      submit();
    });
    scope.on(body, "click", (e) => {
      const chip = e.target.closest("[data-kind]");
      if (!chip) return;
      f.kind = chip.dataset.kind;
      draw();
    });
    scope.on(body, "input", (e) => {
      if (e.target.classList.contains("fb-text")) {
        f.text = e.target.value;
        const count = body.querySelector(".fb-count");
        if (count) count.textContent = f.text.length + " / " + TEXT_MAX;
      } else if (e.target.classList.contains("fb-contact")) f.contact = e.target.value;
    });
    draw();
  }

  QM_REGISTRY.attach("feedback", { open, mount, request, refusal });
})();
