(function () {
  "use strict";
  // Anniversaries and birthdays (module `countdown`): both synced fields read into one list,
  // sorted, with the nearest day in a headline card. Rules in QM_COUNTDOWN_RECORDS and
  // QM_COUNTDOWN_FORM, markup in QM_COUNTDOWN_LIST, the dialog in QM_COUNTDOWN_EDITOR; this file
  // holds the mount, the row menu and the events. Long lists are put into the page a hundred rows
  // at a time, more as the user scrolls; a redraw replaces only the rows that changed.

  const PAGE = 100;
  const DAY_CHECK_MS = 60000;
  const U = () => window.QM_UI;
  const R = () => window.QM_COUNTDOWN_RECORDS;

  let view = null; // { scope, body, api, day, list, shown, more } while mounted

  function sortedRecords() {
    const store = window.QM_STORE;
    const recs = R().records(store.field("countdowns"), store.field("birthdays"));
    return R().sortRecords(R().withDays(recs, new Date()));
  }

  function focusKey(body) {
    const at = document.activeElement;
    if (!at || !body.contains(at)) return null;
    const row = at.closest("[data-id]");
    const rows = [...body.querySelectorAll(".cd-row")];
    return { type: row && row.dataset.type, id: row && row.dataset.id, act: at.dataset.act || "", index: row ? rows.indexOf(row) : -1 };
  }

  function restoreFocus(body, key) {
    if (!key || body.contains(document.activeElement)) return;
    const rows = [...body.querySelectorAll(".cd-row")];
    let row = rows.find((r) => r.dataset.type === key.type && r.dataset.id === key.id);
    if (!row && key.index >= 0 && rows.length) row = rows[Math.min(key.index, rows.length - 1)];
    const target = row ? row.querySelector(`[data-act="${key.act}"]`) || row.querySelector("[data-act]") : body.querySelector("[data-act]");
    if (target) target.focus();
  }

  function draw() {
    if (!view || !view.body.isConnected) return;
    const { body, api } = view;
    view.day = U().todayStr();
    view.list = sortedRecords();
    api.setTop({
      title: "纪念日",
      sub: view.list.length ? `共 ${view.list.length} 条` : "",
      actions: [{ label: "新建", icon: "plus", primary: true, onClick: () => window.QM_COUNTDOWN_EDITOR.open(null) }],
    });
    const key = focusKey(body);
    const LIST = window.QM_COUNTDOWN_LIST;
    const list = view.list;
    if (!list.length) body.innerHTML = LIST.empty();
    else {
      if (!body.querySelector(".cd-list")) body.innerHTML = LIST.frame();
      const top = R().nearest(list);
      body.querySelector(".cd-head-box").innerHTML = top ? LIST.headline(top) : "";
      window.QM_LISTS.patch(body.querySelector(".cd-list"), list.slice(0, view.shown).map(LIST.rowMarkup));
      body.querySelector(".cd-more-box").innerHTML = LIST.more(list.length - view.shown);
    }
    restoreFocus(body, key);
    view.more.watch(body.querySelector("[data-act='more']"));
  }

  function showMore() {
    if (view) window.QM_LISTS.showMore(view, PAGE, ".cd-row", draw);
  }

  const findRecord = (row) => view.list.find((r) => r.type === row.dataset.type && String(r.id) === row.dataset.id) || null;

  async function remove(rec) {
    const ui = U();
    const sure = await ui.confirm({
      title: "删除记录",
      body: "「" + R().displayTitle(rec) + "」会先进回收站，30 天内可以恢复。",
      okLabel: "删除",
      danger: true,
    });
    if (!sure) return;
    window.QM_ACTIONS.deleteRecord(rec.type, rec.id);
    ui.toast("已删除");
  }

  function openMenu(btn, rec) {
    const items = [{ key: "edit", label: "编辑" }];
    if (rec.type === "anniversary") items.push({ key: "pin", label: rec.pinned ? "取消置顶" : "置顶" });
    items.push({ key: "delete", label: "删除", danger: true });
    window.QM_DD.open(btn, items, {
      align: "right",
      onPick(key) {
        if (key === "edit") window.QM_COUNTDOWN_EDITOR.open(rec);
        else if (key === "pin") {
          window.QM_ACTIONS.toggleCountdownPin(rec.id);
          U().toast(rec.pinned ? "已取消置顶" : "已置顶");
        } else if (key === "delete") remove(rec);
      },
    });
  }

  function onClick(e) {
    const btn = e.target.closest("[data-act]");
    if (!btn || !view || !view.body.contains(btn)) return;
    if (btn.dataset.act === "more") return showMore();
    const row = btn.closest("[data-id]");
    const rec = row ? findRecord(row) : null;
    if (!rec) return;
    if (btn.dataset.act === "edit") window.QM_COUNTDOWN_EDITOR.open(rec);
    else if (btn.dataset.act === "menu") openMenu(btn, rec);
  }

  function mount(body, api) {
    const v = { scope: api.scope, body, api, day: "", list: [], shown: PAGE, more: window.QM_LISTS.revealer(api.scope, showMore) };
    view = v;
    api.scope.own(() => {
      if (view === v) view = null;
    });
    body.classList.add("cd-view");
    api.scope.own(window.QM_STORE.subscribe(draw));
    api.scope.on(body, "click", onClick);
    // Days count from the date of drawing: redraw when the window stays open past midnight.
    api.scope.every(DAY_CHECK_MS, () => {
      if (v.day !== U().todayStr()) draw();
    });
    draw();
  }

  QM_REGISTRY.attach("countdown", { mount });
})();
