(function () {
  "use strict";
  // The statistics dashboard (module `stats`): four tabs over one period (kind and offset from
  // today), read afresh from the synced tasks, goals and pomodoro data and this machine's pause
  // records on every draw. It writes nothing. The rules are in QM_STATS_PERIODS and
  // QM_STATS_METRICS, the markup in QM_STATS_VIEW; this file holds the view state and the events.

  function mount(body, api) {
    const { scope } = api;
    const state = { tab: 0, period: 1, offset: 0 }; // reset on every mount
    const heatAt = { index: null };

    const data = () => ({
      todos: window.QM_STORE.field("todos"),
      goals: window.QM_STORE.field("goals"),
      pomodoro: window.QM_STORE.field("pomodoro"),
      records: window.QM_FOCUS.readPauseRecords(),
    });

    function draw() {
      const M = window.QM_STATS_METRICS;
      const tab = M.TABS[state.tab];
      const kind = window.QM_STATS_PERIODS.PERIODS[state.period].id;
      const d = M.tabData(tab.id, data(), kind, state.offset);
      heatAt.index = null;
      window.QM_REDRAW.keepingFocus(body, () => {
        body.innerHTML = window.QM_STATS_VIEW.page(state, tab.id, d);
      });
    }

    api.setTop({
      title: "数据统计",
      actions: [
        { label: "分享数据图", icon: "share", onClick: () => window.QM_UI.toast("数据图分享即将上线") },
        { label: "导出数据", icon: "download", onClick: () => api.go("exportdata") },
      ],
    });

    function selectTab(i) {
      state.tab = (i + 4) % 4;
      draw();
      const t = window.QM_REDRAW.find(body, "tab-" + state.tab);
      if (t) t.focus();
    }

    scope.on(body, "click", (e) => {
      const t = e.target.closest("[data-tab],[data-period],[data-act]");
      if (!t || t.disabled) return;
      if (t.dataset.tab !== undefined) {
        state.tab = Number(t.dataset.tab);
      } else if (t.dataset.period !== undefined) {
        state.period = Number(t.dataset.period);
        state.offset = 0;
      } else if (t.dataset.act === "prev") {
        state.offset -= 1;
      } else if (t.dataset.act === "next") {
        if (state.offset >= 0) return;
        state.offset += 1;
      } else return;
      draw();
      // The right arrow is disabled once the current period is back: keep the focus on the bar.
      if (state.offset === 0 && t.dataset.act === "next") {
        const prev = window.QM_REDRAW.find(body, "prev");
        if (prev) prev.focus();
      }
    });

    // Tabs follow the usual keyboard pattern: the arrow keys move between them.
    scope.on(body, "keydown", (e) => {
      const tab = e.target.closest && e.target.closest("[role=tab]");
      if (tab && (e.key === "ArrowRight" || e.key === "ArrowLeft")) {
        e.preventDefault();
        selectTab(state.tab + (e.key === "ArrowRight" ? 1 : -1));
        return;
      }
      if (e.target.classList && e.target.classList.contains("st-heat")) onHeatKey(e);
    });

    // ---- the heat map's tip: a cell under the pointer, or the day chosen with the arrow keys
    function showHeat(i) {
      const box = body.querySelector(".st-heat");
      if (!box) return;
      const cells = box.querySelectorAll(".st-hc[data-i]");
      box.querySelectorAll(".st-hc.on").forEach((c) => c.classList.remove("on"));
      const tip = box.querySelector(".st-heat-tip");
      heatAt.index = i;
      if (i === null || !cells[i]) {
        tip.textContent = "";
        return;
      }
      cells[i].classList.add("on");
      tip.textContent = cells[i].dataset.tip;
    }

    function onHeatKey(e) {
      const n = body.querySelectorAll(".st-heat .st-hc[data-i]").length;
      const at = heatAt.index === null ? 0 : heatAt.index;
      const step = { ArrowLeft: -7, ArrowRight: 7, ArrowUp: -1, ArrowDown: 1 }[e.key];
      let next;
      if (step !== undefined) next = at + step;
      else if (e.key === "Home") next = 0;
      else if (e.key === "End") next = n - 1;
      else return;
      e.preventDefault();
      showHeat(Math.max(0, Math.min(n - 1, next)));
    }

    scope.on(body, "focusin", (e) => {
      if (!e.target.classList || !e.target.classList.contains("st-heat") || heatAt.index !== null) return;
      // Start on today when the map shows this year, else on its first day.
      const first = body.querySelector(".st-heat .st-hc[data-i]");
      const year = first ? Number(first.dataset.tip.slice(0, 4)) : 0;
      const today = window.QM_UI.daysBetween(new Date(year, 0, 1), new Date());
      showHeat(new Date().getFullYear() === year ? today : 0);
    });
    scope.on(body, "pointerover", (e) => {
      const cell = e.target.closest && e.target.closest(".st-heat .st-hc[data-i]");
      if (cell) showHeat(Number(cell.dataset.i));
    });

    window.QM_CHART_VIEW.bind(body, scope);
    scope.own(window.QM_STORE.subscribe(draw));
    draw();
  }

  QM_REGISTRY.attach("stats", { mount });
})();
