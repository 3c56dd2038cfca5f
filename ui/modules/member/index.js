(function () {
  "use strict";
  // The member center (module `member`): membership status and plans, and "我的积分" with the
  // exchange of points for membership days. Everything is read from the server at every entry;
  // each read that fails leaves its defaults without touching the others.

  const R = () => window.QM_MEMBER_RULES;
  let startOnPoints = false; // gotoPoints() asks the next mount for the points view
  let mounted = null; // the mounted view's entry points, while it is mounted

  function cloud() {
    const c = window.QM_CLOUD;
    try {
      return c && c.isConfigured() ? c : null;
    } catch (_) {
      return null;
    }
  }

  function titlebar() {
    return window.QM_TITLEBAR || null;
  }

  function open() {
    if (window.QM_SHELL) window.QM_SHELL.go("member");
  }

  function gotoPoints() {
    startOnPoints = true;
    if (!window.QM_SHELL) return;
    if (window.QM_SHELL.getCurrent && window.QM_SHELL.getCurrent() === "member" && mounted) mounted.showPoints();
    else window.QM_SHELL.go("member");
    startOnPoints = false;
  }

  function mount(body, api) {
    const { scope } = api;
    const U = window.QM_UI;
    const v = {
      view: startOnPoints ? "points" : "main",
      plan: "yearly",
      days: 7,
      redeeming: false,
      status: R().defaultStatus(),
      balance: 0,
      config: { enabled: false, rate: 0 },
      logs: null,
      catalog: null,
      mine: {},
    };
    startOnPoints = false;

    function draw() {
      const mine = window.QM_STORE.field("mine");
      v.mine = mine && typeof mine === "object" ? mine : {};
      api.setTop({ title: v.view === "points" ? "我的积分" : "会员中心" });
      window.QM_REDRAW.keepingFocus(body, () => {
        body.innerHTML = v.view === "points" ? window.QM_MEMBER_VIEW.points(v) : window.QM_MEMBER_VIEW.main(v);
      });
    }

    async function load() {
      const E = window.QM_ENDPOINTS;
      if (!E.configured()) return;
      const [me, config, catalog] = await Promise.all([E.member(), E.catalog("points-config"), E.catalog("membership")]);
      if (scope.disposed) return;
      const m = R().meOf(me);
      if (m) {
        v.status = m.status;
        v.balance = m.points;
      }
      v.config = R().configOf(config) || v.config;
      v.catalog = R().catalogOf(catalog) || v.catalog;
      // A failed read leaves the title bar as it was rather than showing a balance of 0.
      if (m && titlebar()) titlebar().updateUserPointsDisplay(v.balance);
      draw();
    }

    async function loadLogs() {
      const c = cloud();
      if (!c) return;
      let r = null;
      try {
        r = await c.getPointLogs(100);
      } catch (e) {
        console.warn("[member] history not loaded:", e);
      }
      if (scope.disposed || !r || r.ok !== true || !Array.isArray(r.logs)) return;
      v.logs = r.logs.map(R().logEntry).filter(Boolean);
      draw();
    }

    function showPoints() {
      v.view = "points";
      draw();
      if (!v.logs) loadLogs();
    }

    async function exchange(days) {
      if (v.redeeming || !R().exchangeOpen(v.config)) return;
      const rate = v.config.rate;
      const short = R().shortage(days, rate, v.balance);
      if (short) return U.toast(short);
      const ok = await U.confirm({ title: "确认兑换", body: R().confirmBody(days, rate, v.balance), okLabel: "确认兑换" });
      if (!ok || scope.disposed || v.redeeming) return;
      v.redeeming = true;
      draw();
      let r = null;
      try {
        r = cloud() ? await cloud().redeemPoints(days) : null;
      } catch (e) {
        console.warn("[member] redeem failed:", e);
      }
      if (scope.disposed) return;
      v.redeeming = false;
      if (!r || r.ok !== true) {
        U.toast("兑换失败：" + ((r && r.error) || "请稍后重试"));
        return draw();
      }
      v.balance = Math.max(0, Math.floor(Number(r.points) || 0));
      if (r.member) v.status = R().statusOf(r.member);
      U.toast("兑换成功：已到账 " + days + " 天会员");
      const tb = titlebar();
      if (tb) {
        tb.updateUserPointsDisplay(v.balance);
        if (tb.refreshUserPoints) tb.refreshUserPoints();
      }
      draw();
      loadLogs();
    }

    function custom() {
      U.openModal({
        title: "自定义兑换天数",
        okLabel: "下一步",
        width: "400px",
        cls: "mb-custom",
        bodyHtml: U.html`<label class="field"><span class="field-label">兑换天数</span>
          <input class="input mb-custom-days" type="text" inputmode="numeric" maxlength="3" placeholder="输入 1-365 之间的整数"></label>`,
        onReady(node) {
          window.QM_PROMPT.enterConfirms(node.querySelector(".mb-custom-days"), node);
          node.querySelector(".mb-custom-days").focus();
        },
        onOk(node) {
          const days = R().customDays(node.querySelector(".mb-custom-days").value);
          if (!days) {
            U.toast("请输入 1-365 之间的整数");
            return false;
          }
          scope.after(0, () => exchange(days));
          return true;
        },
      });
    }

    scope.on(body, "click", (e) => {
      const t = e.target.closest("[data-act],[data-plan],[data-days]");
      if (!t || t.disabled) return;
      if (t.dataset.plan) {
        v.plan = t.dataset.plan;
        return draw();
      }
      if (t.dataset.days) {
        v.days = Number(t.dataset.days);
        return draw();
      }
      const act = t.dataset.act;
      if (act === "points") showPoints();
      else if (act === "back") {
        v.view = "main";
        draw();
      } else if (act === "buy") {
        const plan = R().plansShown(v.catalog).find((p) => p.key === v.plan) || R().plansShown(v.catalog)[0];
        if (plan) U.toast("开通 " + plan.name + "（¥" + R().priceText(plan.price) + "）· 支付通道将在 v0.3 接入");
      } else if (act === "checkin") api.go("checkin");
      else if (act === "redeem") exchange(v.days);
      else if (act === "custom") custom();
    });
    scope.own(window.QM_STORE.subscribe(() => { if (v.view === "main") draw(); }));
    mounted = { showPoints };
    scope.own(() => { mounted = null; });

    draw();
    if (v.view === "points") loadLogs();
    load();
  }

  QM_REGISTRY.attach("member", { open, gotoPoints, mount });
})();
