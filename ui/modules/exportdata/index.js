(function () {
  "use strict";
  // Data export (module `exportdata`): filter tasks, notes and anniversaries, tick the rows and
  // save them as one CSV file — through the desktop's save dialog, or as a download in a plain
  // browser. Rules in QM_EXPORT_RULES, markup in QM_EXPORT_VIEW, the file through QM_CSV and
  // QM_FILES. The filters outlive the mount (for the application run); the selection does not.

  const filters = { ...window.QM_EXPORT_RULES.FILTER_DEFAULTS };
  let kwText = ""; // the keyword as typed, shown again when the page is opened again

  function open() {
    if (window.QM_SHELL) window.QM_SHELL.go("exportdata");
  }

  function mount(body, api) {
    const { scope } = api;
    const R = window.QM_EXPORT_RULES;
    const V = window.QM_EXPORT_VIEW;
    const U = window.QM_UI;
    let sel = R.newSelection();
    let shown = V.LIST_PAGE;
    let current = [];

    const data = () => ({
      todos: window.QM_STORE.field("todos"),
      memos: window.QM_STORE.field("memos"),
      countdowns: window.QM_STORE.field("countdowns"),
    });

    /** Re-filters and redraws the list part only; the form and its focus stay as they are. */
    function refilter() {
      current = R.filterRows(data(), filters, U.todayStr(), U.fmtDate);
      const n = R.selectedRows(sel, current).length;
      body.querySelector(".ex-count").textContent = `${n}/${current.length}`;
      const box = body.querySelector(".ex-rows");
      window.QM_REDRAW.keepingFocus(box, () => {
        box.innerHTML = V.rows(current, sel, shown);
      });
    }

    function resetSelection() {
      sel = R.newSelection();
      shown = V.LIST_PAGE;
    }

    function setValue(id, text) {
      const el = body.querySelector("#ex-v-" + id);
      if (el) el.textContent = text;
    }

    function pickFilter(trigger) {
      const key = trigger.dataset.filter;
      const options = key === "tag"
        ? [["all", "全部标签"], ...R.tagOptions(data().todos).map((t) => [t, t])]
        : R.OPTIONS[key];
      const items = options.map(([value, label]) => ({ key: value, label, active: filters[key] === value }));
      window.QM_DD.open(trigger, items, {
        align: "left",
        onPick(value) {
          if (value === undefined) return;
          filters[key] = value;
          setValue(key, key === "tag" ? V.tagLabel(value) : V.optionLabel(key, value));
          resetSelection();
          refilter();
          trigger.focus();
        },
      });
    }

    function applyRange(from, to) {
      filters.from = from;
      filters.to = to;
      setValue("range", R.rangeLabel(filters));
      resetSelection();
      refilter();
    }

    function pickRange(trigger) {
      window.QM_DD.openPanel(trigger, {
        align: "left",
        cls: "ex-range-pop",
        html: V.rangePanel(filters),
        onReady(pop) {
          const from = pop.querySelector(".ex-from");
          const to = pop.querySelector(".ex-to");
          const apply = () => applyRange(from.value, to.value);
          scope.on(from, "change", apply);
          scope.on(to, "change", apply);
          scope.on(pop.querySelector("[data-act=clear-range]"), "click", () => {
            applyRange("", "");
            window.QM_DD.closeAll();
            trigger.focus();
          });
          from.focus();
        },
      });
    }

    async function exportRows() {
      const rows = R.selectedRows(sel, current);
      if (!rows.length) {
        U.toast("先勾选要导出的数据");
        return;
      }
      const result = await window.QM_FILES.saveText({
        name: R.fileName(U.todayStr()),
        text: window.QM_CSV.text(R.table(rows)),
        type: "text/csv;charset=utf-8",
        filter: { name: "CSV", extensions: ["csv"] },
        title: "导出数据",
      });
      if (result.cancelled) return;
      U.toast(result.ok ? `已导出 ${rows.length} 条` : "导出失败");
    }

    api.setTop({});
    body.innerHTML = V.form({ ...filters, kwText });
    scope.on(body, "click", (e) => {
      const t = e.target.closest("[data-filter],[data-act],[data-key]");
      if (!t) return;
      if (t.dataset.filter) pickFilter(t);
      else if (t.dataset.key) {
        R.toggleRow(sel, current, t.dataset.key);
        refilter();
      } else if (t.dataset.act === "range") pickRange(t);
      else if (t.dataset.act === "all") {
        R.toggleAll(sel, current);
        refilter();
      } else if (t.dataset.act === "more") {
        shown += V.LIST_PAGE;
        refilter();
      } else if (t.dataset.act === "export") exportRows();
    });
    scope.on(body.querySelector(".ex-kw"), "input", (e) => {
      kwText = e.target.value;
      filters.kw = kwText.trim().toLowerCase();
      refilter(); // the selection stays: rows keep their state by key
    });
    scope.own(window.QM_STORE.subscribe(refilter));
    refilter();
  }

  QM_REGISTRY.attach("exportdata", { open, mount });
})();
