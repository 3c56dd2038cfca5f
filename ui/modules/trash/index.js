(function () {
  "use strict";
  // The recycle bin (module `trash`): deleted records by kind, restored to where they came from or
  // deleted for good, one at a time or a whole tab. The tab falls back to "全部" once its kind
  // is empty. Rules in QM_TRASH_RULES, markup in QM_TRASH_VIEW; the write actions do the rest.

  function open() {
    if (window.QM_SHELL) window.QM_SHELL.go("trash");
  }

  function mount(body, api) {
    const { scope } = api;
    const R = () => window.QM_TRASH_RULES;
    const U = window.QM_UI;
    const A = () => window.QM_ACTIONS;
    const state = { tab: R().ALL, shown: window.QM_TRASH_VIEW.PAGE }; // "全部" at every mount
    const trash = () => window.QM_STORE.field("trash");

    function draw() {
      state.tab = R().selectedTab(trash(), state.tab);
      window.QM_REDRAW.keepingFocus(body, () => {
        body.innerHTML = window.QM_TRASH_VIEW.page(trash(), state.tab, state.shown);
      });
    }

    /** After an entry left the list, the focus goes to the next entry's menu, else the tab. */
    function refocus(index) {
      if (body.contains(document.activeElement)) return;
      const menus = body.querySelectorAll(".tb-more");
      const target = menus[Math.min(index, menus.length - 1)] || window.QM_REDRAW.find(body, "tab-" + state.tab);
      if (target) target.focus();
    }

    function indexOf(id) {
      return [...body.querySelectorAll(".tb-more")].findIndex((b) => b.dataset.menu === id);
    }

    async function purge(id) {
      const e = R().entries(trash()).find((x) => String(x.id) === id);
      if (!e) return;
      const at = indexOf(id);
      if (!(await U.confirm(R().purgePrompt(e))) || scope.disposed) return;
      A().purgeTrash(e.id);
      U.toast("已彻底删除");
      draw();
      refocus(at);
    }

    function restore(id) {
      const e = R().entries(trash()).find((x) => String(x.id) === id);
      if (!e) return;
      const at = indexOf(id);
      U.toast(A().restoreTrash(e.id) ? "已恢复" : "恢复失败（原件可能已经在列表里）");
      draw();
      refocus(at);
    }

    async function clear() {
      const n = R().listed(trash(), state.tab).length;
      if (!n) {
        U.toast("这一栏已经是空的");
        return;
      }
      if (!(await U.confirm(R().clearPrompt(state.tab, n))) || scope.disposed) return;
      A().emptyTrash(R().kindsToEmpty(state.tab));
      U.toast("已清空");
      draw();
      refocus(0);
    }

    function selectTab(id, focus) {
      state.tab = id;
      state.shown = window.QM_TRASH_VIEW.PAGE;
      draw();
      const t = window.QM_REDRAW.find(body, "tab-" + state.tab);
      if (focus && t) t.focus();
    }

    api.setTop({});
    scope.on(body, "click", (e) => {
      const t = e.target.closest("[data-tab],[data-menu],[data-act]");
      if (!t) return;
      if (t.dataset.tab) selectTab(t.dataset.tab, false);
      else if (t.dataset.act === "clear") clear();
      else if (t.dataset.act === "more") {
        const first = state.shown; // the first entry drawn now takes the focus
        state.shown += window.QM_TRASH_VIEW.PAGE;
        draw();
        const menus = body.querySelectorAll(".tb-more");
        if (menus[first]) menus[first].focus();
      }
      else if (t.dataset.menu) {
        const id = t.dataset.menu;
        window.QM_DD.open(t, [{ key: "restore", label: "恢复" }, { key: "purge", label: "彻底删除", danger: true }], {
          onPick: (key) => (key === "restore" ? restore(id) : key === "purge" ? purge(id) : null),
        });
      }
    });
    scope.on(body, "keydown", (e) => {
      const tab = e.target.closest && e.target.closest("[role=tab]");
      if (!tab || (e.key !== "ArrowRight" && e.key !== "ArrowLeft")) return;
      e.preventDefault();
      const ids = [...body.querySelectorAll("[role=tab]")].map((b) => b.dataset.tab);
      const i = ids.indexOf(state.tab) + (e.key === "ArrowRight" ? 1 : -1);
      selectTab(ids[(i + ids.length) % ids.length], true);
    });
    scope.own(window.QM_STORE.subscribe(draw));
    draw();
  }

  QM_REGISTRY.attach("trash", { open, mount });
})();
