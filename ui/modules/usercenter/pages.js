(function () {
  "use strict";
  // The three small tabs of the user center: "快捷键" (the shortcut rows, marked when a hotkey
  // did not register, and their reset), "主题设置" (appearance and accent colour) and
  // "桌面小组件" (the floating ball, so far the desktop's only widget).

  const U = () => window.QM_UI;

  // ---- 快捷键 ---------------------------------------------------------------------------------

  const shortcuts = {
    key: "shortcuts",
    render() {
      const { html } = U();
      const sc = window.QM_SHORTCUTS;
      if (!sc) return U().empty("快捷键未加载", "", "alert");
      return html`<section class="uc-section">
        <h3 class="uc-heading">全局与窗口快捷键</h3>
        <ul class="uc-keys">${sc.list().map((r) => html`<li class="uc-key-row"><span class="uc-key-name">${r.name}</span>
          <kbd class="shortcut-badge" data-hotkey="${r.key}">${r.badge}</kbd></li>`)}</ul>
        <div class="uc-key-row uc-key-reset"><span class="uc-key-name">重置所有快捷键</span>
          <button type="button" class="btn btn-sm" data-act="reset-keys">重置</button></div>
      </section>`;
    },
    after() {
      if (window.QM_SHORTCUTS) window.QM_SHORTCUTS.annotate();
    },
    act: {
      "reset-keys": () => window.QM_SHORTCUTS.reset(),
    },
  };

  // ---- 主题设置 -------------------------------------------------------------------------------

  const theme = {
    key: "theme",
    render() {
      const { html, icon } = U();
      const T = window.QM_THEME;
      const mode = T.mode();
      const accent = T.accent();
      return html`<section class="uc-section">
        <div class="uc-set"><span class="uc-set-label" id="uc-mode-label">明暗</span>
          <div class="uc-set-control uc-pills" role="group" aria-labelledby="uc-mode-label">
            ${[["light", "浅色"], ["dark", "深色"]].map(([v, text]) => html`<button type="button" class="uc-pill${v === mode ? " on" : ""}"
              data-act="mode" data-value="${v}" aria-pressed="${v === mode ? "true" : "false"}">${text}</button>`)}
          </div></div>
        <p class="uc-note">PC 设计稿是浅色基调，所以默认浅色；这里的选择只存本机，不影响手机端。</p>
        <div class="uc-set uc-set-top"><span class="uc-set-label" id="uc-accent-label">主题色</span>
          <div class="uc-set-control uc-swatches" role="group" aria-labelledby="uc-accent-label">
            ${T.ACCENT_LIST.map((a) => html`<button type="button" class="uc-swatch${a.key === accent ? " on" : ""}" data-act="accent"
              data-value="${a.key}" title="${a.name}" aria-label="${a.name}" aria-pressed="${a.key === accent ? "true" : "false"}"
              style="background:${a.color}">${a.key === accent ? icon("check", 16) : ""}</button>`)}
          </div></div>
      </section>`;
    },
    act: {
      mode(ctx, b) {
        window.QM_THEME.setMode(b.dataset.value);
        ctx.redraw();
      },
      accent(ctx, b) {
        window.QM_THEME.setAccent(b.dataset.value);
        ctx.redraw();
      },
    },
  };

  // ---- 桌面小组件 -----------------------------------------------------------------------------

  const widgets = {
    key: "widgets",
    render() {
      const { html, icon } = U();
      return html`<section class="uc-section">
        <h3 class="uc-heading">桌面端已有的小组件</h3>
        <div class="uc-widget">
          <span class="uc-widget-icon">${icon("circle", 22)}</span>
          <div class="uc-widget-text"><div class="uc-widget-name">悬浮球 <span class="uc-tag">置顶小窗</span></div>
            <div class="uc-note">显示未完成任务数或正在走的计时，点一下回到主窗口。</div></div>
          <button type="button" class="btn btn-sm" data-act="widget-settings">去设置</button>
        </div>
        <p class="uc-note">目前桌面端只有悬浮球这一个小组件，大小、数字来源和工作模式在「基本信息」里调。</p>
      </section>`;
    },
    act: {
      "widget-settings": (ctx) => ctx.setTab("general"),
    },
  };

  window.QM_UC_PAGES = { shortcuts, theme, widgets };
})();
