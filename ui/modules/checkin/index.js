(function () {
  "use strict";
  // Check-in goals (module `checkin`): one card per goal with the round toggle for today, the
  // streak and the progress toward the target. The rules live in QM_CHECKIN_RULES, the markup in
  // QM_CHECKIN_CARDS, the dialogs in QM_CHECKIN_DIALOGS, the icon catalogue in QM_CHECKIN_ICONS;
  // this file holds the mount and the events.

  const DAY_CHECK_MS = 60000;
  const PAGE = 60;
  const U = () => window.QM_UI;
  const RULES = () => window.QM_CHECKIN_RULES;

  let view = null; // { scope, body, api, day, shown, more } while mounted

  /** Where the focus is inside the view, so that a redraw can put it back. */
  function focusKey(body) {
    const at = document.activeElement;
    if (!at || !body.contains(at)) return null;
    const card = at.closest("[data-id]");
    const cards = [...body.querySelectorAll(".ck-card")];
    return { id: card ? card.dataset.id : null, act: at.dataset.act || "", index: card ? cards.indexOf(card) : -1 };
  }

  function restoreFocus(body, key) {
    if (!key || body.contains(document.activeElement)) return;
    const cards = [...body.querySelectorAll(".ck-card")];
    let card = cards.find((c) => c.dataset.id === key.id);
    let act = key.act;
    if (!card && key.index >= 0 && cards.length) {
      card = cards[Math.min(key.index, cards.length - 1)]; // the card that took a deleted one's place
      act = "toggle";
    }
    const target = card ? card.querySelector(`[data-act="${act}"]`) || card.querySelector("[data-act]") : body.querySelector("[data-act]");
    if (target) target.focus();
  }

  function draw() {
    if (!view || !view.body.isConnected) return;
    const { body, api } = view;
    view.day = U().todayStr();
    const cards = RULES().cards(window.QM_STORE.field("goals"), view.day);
    api.setTop({
      title: "打卡",
      sub: RULES().subtitle(cards),
      actions: [{ label: "新建目标", icon: "plus", primary: true, onClick: () => window.QM_CHECKIN_DIALOGS.newGoal() }],
    });
    const key = focusKey(body);
    const CARDS = window.QM_CHECKIN_CARDS;
    if (!cards.length) body.innerHTML = CARDS.empty();
    else {
      if (!body.querySelector(".ck-grid")) body.innerHTML = '<div class="ck-grid"></div><div class="ck-more-box"></div>';
      window.QM_LISTS.patch(body.querySelector(".ck-grid"), cards.slice(0, view.shown).map(CARDS.cardMarkup));
      body.querySelector(".ck-more-box").innerHTML = CARDS.more(cards.length - view.shown);
    }
    restoreFocus(body, key);
    view.more.watch(body.querySelector("[data-act='more']"));
  }

  function showMore() {
    if (view) window.QM_LISTS.showMore(view, PAGE, ".ck-card", draw);
  }

  async function toggle(goal) {
    const ui = U();
    if (RULES().isCheckedIn(goal, ui.todayStr())) {
      const sure = await ui.confirm({ title: "取消打卡", body: "确定要撤销今天的打卡记录吗？", okLabel: "确定", cancelLabel: "取消" });
      if (!sure) return;
    }
    const r = window.QM_ACTIONS.toggleCheckin(goal.id);
    if (!r || !r.ok || r.undone) return;
    window.QM_CHECKIN_DIALOGS.success(goal.id, r.date || ui.todayStr());
  }

  function remove(goal) {
    if (window.QM_ACTIONS.deleteGoal(goal.id)) U().toast("已删除，可在回收站恢复");
  }

  function onClick(e) {
    const btn = e.target.closest("[data-act]");
    if (!btn || !view || !view.body.contains(btn)) return;
    if (btn.dataset.act === "new") return window.QM_CHECKIN_DIALOGS.newGoal();
    if (btn.dataset.act === "more") return showMore();
    const card = btn.closest("[data-id]");
    const goal = card ? window.QM_CHECKIN_DIALOGS.findGoal(card.dataset.id) : null;
    if (!goal) return;
    if (btn.dataset.act === "toggle") toggle(goal);
    else if (btn.dataset.act === "delete") remove(goal);
  }

  function mount(body, api) {
    const v = { scope: api.scope, body, api, day: "", shown: PAGE, more: window.QM_LISTS.revealer(api.scope, showMore) };
    view = v;
    api.scope.own(() => {
      if (view === v) view = null;
    });
    body.classList.add("ck-view");
    api.scope.own(window.QM_STORE.subscribe(draw));
    api.scope.on(body, "click", onClick);
    // A catalogue picture that does not load gives way to the emoji's line icon (error events do
    // not bubble: caught on the way down).
    api.scope.on(body, "error", (e) => window.QM_CHECKIN_ICONS.onError(e), true);
    // "Today" moves on at midnight while the window stays open.
    api.scope.every(DAY_CHECK_MS, () => {
      if (v.day !== U().todayStr()) draw();
    });
    draw();
    window.QM_CHECKIN_ICONS.load().then(api.scope.live(draw));
  }

  QM_REGISTRY.attach("checkin", { mount });
})();
