(function () {
  "use strict";
  // Tab "基本信息": the device's local settings. Every control applies and stores at once;
  // sliders apply while they are dragged.

  const U = () => window.QM_UI;
  const S = () => window.QM_SETTINGS;
  const toast = (msg) => U().toast(msg);

  const PILLS = {
    language: [["zh-CN", "简体中文"], ["en-US", "English"]],
    workMode: [["float", "悬浮模式"], ["window", "窗口模式"]],
    ballNumber: [["smart", "智能清单"], ["current", "当前清单"]],
  };

  function fontOptions(current) {
    const { html } = U();
    const fonts = S().allFonts();
    const known = fonts.some((f) => f.id === current);
    // A server font chosen earlier shows by its id until the catalogue has loaded.
    return html`${known ? "" : html`<option value="${current}" selected>${current}</option>`}${fonts.map((f) =>
      html`<option value="${f.id}"${f.id === current ? html` selected` : ""}>${f.name}</option>`)}`;
  }

  function field(id, label, control, cls) {
    const { html } = U();
    return html`<div class="uc-set${cls ? " " + cls : ""}"><label class="uc-set-label" for="${id}">${label}</label>
      <div class="uc-set-control">${control}</div></div>`;
  }

  function pills(key, label, value) {
    const { html } = U();
    return html`<div class="uc-set"><span class="uc-set-label" id="uc-${key}-label">${label}</span>
      <div class="uc-set-control uc-pills" role="group" aria-labelledby="uc-${key}-label">${PILLS[key].map(([v, text]) =>
        html`<button type="button" class="uc-pill${v === value ? " on" : ""}" data-act="${key}" data-value="${v}"
          aria-pressed="${v === value ? "true" : "false"}">${text}</button>`)}</div></div>`;
  }

  function range(key, label, { min, max, step, unit }, value) {
    const { html } = U();
    const id = "uc-" + key;
    return field(id, label, html`<input id="${id}" class="uc-range" type="range" min="${min}" max="${max}" step="${step}"
      value="${String(value)}" data-set="${key}"><output class="uc-range-value" for="${id}">${String(value) + unit}</output>`);
  }

  function toggle(key, label, on, extra) {
    const { html } = U();
    const id = "uc-" + key;
    return html`<div class="uc-set"><label class="uc-set-label" for="${id}">${label}</label>
      <div class="uc-set-control">${extra || ""}<label class="switch"><input id="${id}" type="checkbox" role="switch" data-set="${key}"
        ${on ? html`checked` : ""}><span class="switch-track"></span></label></div></div>`;
  }

  function listen(kind) {
    const { html } = U();
    return html`<button type="button" class="btn btn-ghost btn-sm" data-act="preview" data-kind="${kind}">试听 ›</button>`;
  }

  function address() {
    const c = window.QM_CLOUD;
    return (c && (c.getEnv() || c.DEFAULT_ENV)) || "";
  }

  function render() {
    const { html } = U();
    const s = S().get();
    const version = window.QM_UPDATE ? window.QM_UPDATE.version() : "";
    const fs = Number(s.fontSize);
    return html`<div class="uc-columns">
      <section class="uc-section">
        ${range("ballSize", "悬浮球大小", { min: 40, max: 80, step: 1, unit: "" }, Number(s.ballSize) || 56)}
        ${field("uc-font", "设置字体", html`<select id="uc-font" class="select uc-select" data-set="fontFamily">${fontOptions(s.fontFamily)}</select>`)}
        ${range("fontSize", "字体大小", { min: 12, max: 18, step: 0.5, unit: " px" }, Number.isFinite(fs) ? fs : 14)}
        ${pills("language", "语言", s.language)}
        ${pills("workMode", "工作模式", s.workMode === "float" ? "float" : "window")}
        ${pills("ballNumber", "悬浮球数字", s.ballNumber === "current" ? "current" : "smart")}
      </section>
      <section class="uc-section">
        <div class="uc-set"><span class="uc-set-label">当前版本</span><div class="uc-set-control"><span class="uc-version">${version}</span></div></div>
        ${toggle("autoStart", "开机自启动", s.autoStart === true)}
        ${toggle("soundNotify", "通知音效", s.soundNotify !== false, listen("notify"))}
        ${toggle("soundDone", "完成音效", s.soundDone !== false, listen("done"))}
        ${toggle("nlpTime", "识别时间输入", s.nlpTime !== false)}
        ${toggle("nlpStrip", "移除匹配文字", s.nlpStrip !== false)}
        <div class="uc-set"><span class="uc-set-label">服务地址</span><div class="uc-set-control uc-address">
          <span class="uc-ellipsis" title="${address()}">${address()}</span>
          <button type="button" class="btn btn-sm" data-act="service">修改</button></div></div>
      </section></div>`;
  }

  /** Loads the font catalogue into the list (keeping the choice) and the shell's version. */
  function after(ctx) {
    S().loadFonts().then(ctx.scope.live(() => {
      const select = ctx.pane.querySelector("[data-set='fontFamily']");
      if (select && document.activeElement !== select) select.innerHTML = fontOptions(S().getOne("fontFamily"));
    }), () => {});
    if (window.QM_UPDATE) {
      window.QM_UPDATE.getVersion().then(ctx.scope.live((v) => {
        const line = ctx.pane.querySelector(".uc-version");
        if (line) line.textContent = v;
      }), () => {});
    }
  }

  // ---- controls -------------------------------------------------------------------------------

  function onInput(e) {
    const key = e.target.getAttribute("data-set");
    if (key !== "ballSize" && key !== "fontSize") return;
    const value = Number(e.target.value);
    S().set({ [key]: value });
    const out = e.target.parentElement.querySelector("output");
    if (out) out.textContent = String(value) + (key === "fontSize" ? " px" : "");
  }

  async function autoStart(input) {
    const on = input.checked;
    input.disabled = true;
    const r = await S().applyAutoStart(on);
    input.disabled = false;
    if (!r || !r.ok) {
      input.checked = !on;
      const reason = (r && r.reason) || "";
      toast(reason === "no-plugin" ? "开机自启动只在桌面端生效，当前环境用不了" : "设置失败：" + reason);
      return;
    }
    toast(on ? "已加入开机启动项" : "已从开机启动项移除");
    S().set({ autoStart: on });
  }

  function onChange(e) {
    const key = e.target.getAttribute("data-set");
    if (!key) return;
    if (key === "fontFamily") {
      S().set({ fontFamily: e.target.value });
      toast("字体已应用");
    } else if (key === "autoStart") {
      autoStart(e.target);
    } else if (e.target.type === "checkbox") {
      S().set({ [key]: e.target.checked });
    }
  }

  async function workMode(ctx, value) {
    if (S().getOne("workMode") === value) return;
    const r = await window.QM_SHORTCUTS.setWorkMode(value);
    if (!r.ok) toast(r.message || window.QM_SHORTCUTS.FLOAT_UNAVAILABLE);
    else toast(value === "float" ? "已进入悬浮模式，主窗口已最小化" : "已回到窗口模式");
    ctx.redraw();
  }

  const act = {
    language(ctx, b) {
      const value = b.dataset.value === "en-US" ? "en-US" : "zh-CN";
      if (S().getOne("language") === value) return;
      S().set({ language: value });
      toast(value === "en-US" ? "已切到 English：界面文案的多语言包还没做，先按英文习惯换了字体" : "已切回简体中文");
      ctx.redraw();
    },
    workMode: (ctx, b) => workMode(ctx, b.dataset.value === "float" ? "float" : "window"),
    ballNumber(ctx, b) {
      S().set({ ballNumber: b.dataset.value === "current" ? "current" : "smart" });
      ctx.redraw();
    },
    preview: (ctx, b) => S().preview(b.dataset.kind === "done" ? "done" : "notify"),
    service() {
      if (window.QM_AVATAR && typeof window.QM_AVATAR.showServiceSettings === "function") window.QM_AVATAR.showServiceSettings();
      else toast("服务设置未加载");
    },
  };

  window.QM_UC_GENERAL = { key: "general", render, after, act, onInput, onChange };
})();
