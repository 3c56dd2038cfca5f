(function () {
  "use strict";
  // Markup of the member center: the main view (status, points, plans, privileges) and the points
  // view (balance, exchange, history).

  const U = () => window.QM_UI;
  const R = () => window.QM_MEMBER_RULES;
  const html = (...a) => window.QM_UI.html(...a);

  function avatar(mine) {
    const pic = typeof mine.avatar === "string" && mine.avatar.trim() ? U().resolveAssetUrl(mine.avatar.trim()) : "";
    const letter = window.QM_VALUES.initial(mine.nickname);
    if (pic) return html`<img class="mb-avatar" src="${pic}" alt="">`;
    return html`<span class="mb-avatar mb-letter" aria-hidden="true">${letter || U().icon("user", 22)}</span>`;
  }

  function main(v) {
    const open = R().exchangeOpen(v.config);
    const plans = R().plansShown(v.catalog);
    const chosen = plans.find((p) => p.key === v.plan) || plans[0];
    return html`<div class="mb">
      <section class="mb-card mb-status">${avatar(v.mine)}
        <div><div class="mb-status-name">${R().statusName(v.status)}</div>
        <div class="mb-sub">${R().statusDesc(v.status)}</div></div></section>
      <button type="button" class="mb-card mb-points-card" data-act="points" data-focus="points">
        <span class="mb-label">我的积分</span>
        <span><strong class="mb-balance">${String(v.balance)}</strong> 积分 · ${open ? "可兑换会员天数" : "兑换暂未开放"}</span>
        ${U().icon("chevronRight", 16)}</button>
      <h3 class="mb-h">选择套餐</h3>
      <div class="mb-plans" role="radiogroup" aria-label="选择套餐">${plans.map((p) => html`
        <button type="button" class="mb-plan${chosen && p.key === chosen.key ? " on" : ""}" role="radio"
          aria-checked="${chosen && p.key === chosen.key ? "true" : "false"}" data-plan="${p.key}" data-focus="plan-${p.key}">
          ${p.badge && html`<span class="mb-badge">${p.badge}</span>`}
          <span class="mb-plan-name">${p.name}</span>
          <span class="mb-price">¥<strong>${R().priceText(p.price)}</strong> <small>${p.unit}</small></span>
          <span class="mb-sub">${p.sub}</span>
          <span class="mb-radio" aria-hidden="true">${chosen && p.key === chosen.key ? U().icon("checkCircle", 16) : U().icon("circle", 16)}</span>
        </button>`)}</div>
      <button type="button" class="btn btn-primary mb-buy" data-act="buy" data-focus="buy"${chosen ? "" : html` disabled`}>立即开通</button>
      <h3 class="mb-h">权益对比</h3>
      <table class="mb-table"><thead><tr><th>权益项</th><th>免费</th><th>Pro</th><th>年度</th><th>终身</th></tr></thead>
        <tbody>${R().PRIVILEGES.map((row) => html`<tr>${row.map((c) => html`<td>${c}</td>`)}</tr>`)}</tbody></table>
    </div>`;
  }

  function history(v) {
    if (!v.logs) return html`<tr><td colspan="4" class="mb-muted">加载中…</td></tr>`;
    if (!v.logs.length) return html`<tr><td colspan="4" class="mb-muted">暂无积分明细，邀请好友注册可获得积分</td></tr>`;
    return v.logs.map((l) => html`<tr>
      <td>${l.at > 0 ? U().fmtDateTime(l.at) : ""}</td>
      <td>${R().actionLabel(l.action)}${l.reason && html`<div class="mb-muted">${l.reason}</div>`}</td>
      <td class="${l.delta >= 0 ? "mb-plus" : "mb-minus"}">${R().deltaText(l.delta)}</td>
      <td>${String(l.balance)}</td></tr>`);
  }

  function points(v) {
    const open = R().exchangeOpen(v.config);
    const rate = v.config.rate;
    const usable = open && !v.redeeming;
    return html`<div class="mb">
      <button type="button" class="btn mb-back" data-act="back" data-focus="back">${U().icon("chevronLeft", 16)}<span>返回会员中心</span></button>
      <section class="mb-card mb-balance-card">
        <div class="mb-label">当前可用积分</div>
        <div><strong class="mb-balance">${String(v.balance)}</strong> 分</div>
        <div class="mb-sub">折合会员天数：${open ? Math.floor(v.balance / rate) + " 天" : "—"}</div>
        <button type="button" class="btn" data-act="checkin" data-focus="checkin">打卡赚积分</button>
      </section>
      <section class="mb-card">
        <h3 class="mb-h">兑换会员天数</h3>
        <p class="mb-sub">${open ? "按 " + rate + " 积分 = 1 天会员折算，选中档位后确认兑换" : "积分兑换暂未开放"}</p>
        <div class="mb-choices" role="radiogroup" aria-label="兑换天数">${R().QUICK_DAYS.map((d) => html`
          <button type="button" class="mb-choice${v.days === d ? " on" : ""}" role="radio" aria-checked="${v.days === d ? "true" : "false"}"
            data-days="${String(d)}" data-focus="days-${String(d)}"${open ? "" : html` disabled`}>
            <strong>${d + " 天"}</strong><span>${open ? d * rate + " 分" : "—"}</span></button>`)}</div>
        ${v.redeeming && html`<p class="mb-sub" role="status"><span class="spinner" aria-hidden="true"></span> 兑换处理中…</p>`}
        <div class="mb-row">
          <button type="button" class="btn btn-primary" data-act="redeem" data-focus="redeem"${usable ? "" : html` disabled`}>确认兑换</button>
          <button type="button" class="btn" data-act="custom" data-focus="custom"${usable ? "" : html` disabled`}>自定义天数</button>
        </div>
      </section>
      <section class="mb-card">
        <h3 class="mb-h">积分明细</h3>
        <table class="mb-table mb-history"><thead><tr><th>时间</th><th>变动原因</th><th>积分分值</th><th>变动后余额</th></tr></thead>
          <tbody>${history(v)}</tbody></table>
      </section>
    </div>`;
  }

  window.QM_MEMBER_VIEW = { main, points };
})();
