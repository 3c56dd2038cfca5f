(function () {
  "use strict";
  // The message center (module `messages`): official notices from the server beside two reminders
  // computed from the store at every redraw (never stored: finishing a task elsewhere removes it
  // here at once). Whether a message was read is kept on this device only.

  const R = () => window.QM_MESSAGES_RULES;
  const html = (...a) => window.QM_UI.html(...a);

  function open() {
    if (window.QM_SHELL) window.QM_SHELL.go("messages");
  }

  function loadRead() {
    return R().readSet(window.QM_LOCAL.text(R().READ_KEY));
  }

  function saveRead(set) {
    window.QM_LOCAL.setJson(R().READ_KEY, [...set], "messages");
  }

  function detail(m) {
    const U = window.QM_UI;
    const to = R().target(m);
    return html`<div class="msg-detail" id="msg-detail-${m.id}">
      <div class="msg-meta"><span>${R().sender(m.type)}</span><span>${U.fmtDateTime(m.timestamp)}</span></div>
      ${m.summary && html`<p class="msg-summary">${m.summary}</p>`}
      ${m.content.length ? html`<ul class="msg-lines">${m.content.map((l) => html`<li>${l}</li>`)}</ul>` : ""}
      ${to && html`<button type="button" class="btn btn-primary msg-go" data-go="${to.id}" data-focus="go">${"前往" + to.name}</button>`}
    </div>`;
  }

  function page(v, all) {
    const U = window.QM_UI;
    const tab = R().TABS.find((t) => t.key === v.tab);
    const list = R().tabList(all, v.tab, v.read, v.openId);
    let rows;
    if (!list.length) rows = v.loading ? html`<p class="msg-muted" role="status">正在拉取官方公告…</p>` : U.empty(tab.empty, "", "bell");
    else {
      rows = html`<ul class="msg-list">${list.map((m) => html`<li class="msg-item${m.isRead ? "" : " unread"}">
        <button type="button" class="msg-row" data-msg="${m.id}" data-focus="msg-${m.id}" aria-expanded="${m.id === v.openId ? "true" : "false"}">
          <span class="msg-dot" aria-hidden="true"></span>
          <span class="msg-title" title="${m.title || "(无标题)"}">${m.title || "(无标题)"}</span>
          ${m.isRead ? "" : html`<span class="msg-sr">未读</span>`}
          ${U.icon("plane", 16)}</button>
        ${m.id === v.openId ? detail(m) : ""}</li>`)}</ul>`;
    }
    return html`<div class="msg">
      <div class="msg-tabs" role="tablist" aria-label="消息分类">${R().TABS.map((t) => html`
        <button type="button" role="tab" class="msg-tab${t.key === v.tab ? " on" : ""}" aria-selected="${t.key === v.tab ? "true" : "false"}"
          data-tab="${t.key}" data-focus="tab-${t.key}">${t.label}</button>`)}</div>
      <div class="msg-body" role="tabpanel" aria-label="${tab.label}">${rows}</div>
    </div>`;
  }

  function mount(body, api) {
    const { scope } = api;
    const U = window.QM_UI;
    const v = { tab: "pending", openId: null, read: loadRead(), notices: [], loading: true };

    function all() {
      const now = Date.now();
      const field = window.QM_STORE.field;
      return [...v.notices, R().scheduleReminder(field("todos"), now, U), R().habitReminder(field("goals"), now, U)].filter(Boolean);
    }

    const draw = () => window.QM_REDRAW.keepingFocus(body, () => { body.innerHTML = page(v, all()); });

    async function loadNotices() {
      const answer = await window.QM_ENDPOINTS.notices();
      if (scope.disposed) return;
      v.notices = R().notices(answer, Date.now());
      v.loading = false;
      draw();
    }

    api.setTop({});
    scope.on(body, "click", (e) => {
      const t = e.target.closest("[data-tab],[data-msg],[data-go]");
      if (!t) return;
      if (t.dataset.tab) {
        v.tab = t.dataset.tab;
        v.openId = null;
      } else if (t.dataset.msg) {
        const id = t.dataset.msg;
        v.openId = v.openId === id ? null : id;
        if (!v.read.has(id)) {
          v.read.add(id);
          saveRead(v.read);
        }
      } else return api.go(t.dataset.go);
      draw();
    });
    scope.on(body, "keydown", (e) => {
      // Arrow keys move between the tabs.
      const tab = e.target.closest && e.target.closest("[role=tab]");
      if (!tab || (e.key !== "ArrowLeft" && e.key !== "ArrowRight")) return;
      const keys = R().TABS.map((x) => x.key);
      const i = (keys.indexOf(tab.dataset.tab) + (e.key === "ArrowRight" ? 1 : keys.length - 1)) % keys.length;
      body.querySelector(`[data-tab="${keys[i]}"]`).click();
      body.querySelector(`[data-tab="${keys[i]}"]`).focus();
    });
    scope.own(window.QM_STORE.subscribe(draw));
    draw();
    loadNotices();
  }

  QM_REGISTRY.attach("messages", { open, mount });
})();
