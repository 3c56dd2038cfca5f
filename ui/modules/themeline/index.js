(function () {
  "use strict";
  // Theme lines (module `themeline`): journeys filtered by the synced status filter, each with its
  // status buttons, unfinished linked tasks and a delete button; a dialog starts a new one. Rules
  // in QM_THEMELINE_RULES, markup in QM_THEMELINE_VIEW, the dialog in QM_THEMELINE_DIALOG.

  function mount(body, api) {
    const { scope } = api;
    const R = () => window.QM_THEMELINE_RULES;
    const S = window.QM_STORE;

    function draw() {
      const filter = R().filterOf(S.field("tlFilter"));
      const cards = R().visibleCards(S.field("themeLines"), S.field("todos"), filter);
      window.QM_REDRAW.keepingFocus(body, () => {
        body.innerHTML = window.QM_THEMELINE_VIEW.page(filter, cards);
      });
    }

    /** After an action removed the focused control (a card left the filter), focus the filter. */
    function refocus() {
      if (body.contains(document.activeElement)) return;
      const filter = R().filterOf(S.field("tlFilter"));
      const pill = window.QM_REDRAW.find(body, "filter-" + filter);
      if (pill) pill.focus();
    }

    api.setTop({
      title: "主题线",
      actions: [{ label: "开启旅程", icon: "plus", primary: true, onClick: () => window.QM_THEMELINE_DIALOG.open() }],
    });

    scope.on(body, "click", (e) => {
      const t = e.target.closest("[data-filter],[data-status],[data-act]");
      if (!t) return;
      const A = window.QM_ACTIONS;
      const cardEl = t.closest(".tl-card");
      const id = cardEl ? cardEl.dataset.id : "";
      if (t.dataset.act === "new") {
        window.QM_THEMELINE_DIALOG.open();
        return;
      }
      if (t.dataset.filter) A.setTlFilter(t.dataset.filter);
      else if (t.dataset.status) A.setThemeLineStatus(id, t.dataset.status);
      else if (t.dataset.act === "delete") A.deleteThemeLine(id);
      refocus();
    });

    scope.own(S.subscribe(draw));
    draw();
  }

  QM_REGISTRY.attach("themeline", { mount });
})();
