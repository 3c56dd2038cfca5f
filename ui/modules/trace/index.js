(function () {
  "use strict";
  // The activity trace (module `trace`): the synced time line of notable actions, newest first,
  // each row leading to the module it concerns when that module is registered. Relative times
  // are redrawn every minute.

  function rowHtml(r) {
    const U = window.QM_UI;
    const html = U.html;
    const bg = window.QM_COLOR.tint(r.color, 0.16);
    const inner = html`<span class="tr-badge"><span style="color:${r.color};${bg ? html`background:${bg}` : ""}">${U.icon(r.icon, 16)}</span></span>
      <span class="tr-body"><span class="tr-text">${r.text}</span><span class="tr-time">${U.friendlyTime(r.ts)}</span></span>
      ${r.target ? U.icon("chevronRight", 14) : ""}`;
    return html`<li class="tr-row">${r.target
      ? html`<button type="button" class="tr-item link" data-go="${r.target}" data-focus="row-${r.id}">${inner}</button>`
      : html`<div class="tr-item">${inner}</div>`}</li>`;
  }

  function mount(body, api) {
    const { scope } = api;
    const U = window.QM_UI;

    function draw() {
      const rows = window.QM_TRACE_RULES.rows(window.QM_STORE.field("trace"), window.QM_MODULES);
      window.QM_REDRAW.keepingFocus(body, () => {
        body.innerHTML = rows.length
          ? U.html`<ol class="tr-list">${rows.map(rowHtml)}</ol>`
          : U.empty("还没有旅程印迹", "完成待办、打卡、开启旅程，都会在这里留下痕迹", "sparkles");
      });
    }

    api.setTop({ title: "途迹" });
    scope.on(body, "click", (e) => {
      const row = e.target.closest("[data-go]");
      if (row) api.go(row.dataset.go);
    });
    scope.own(window.QM_STORE.subscribe(draw));
    scope.every(60000, draw);
    draw();
  }

  QM_REGISTRY.attach("trace", { mount });
})();
