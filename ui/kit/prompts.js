(function () {
  "use strict";
  // Small question dialogs built on the kit's openModal, each answering a promise: a line of
  // text, one choice from a list, a day. Every one resolves null when the user cancels (close
  // button, backdrop, Escape), so callers keep the old value.
  //
  //   text({ title, value, placeholder, maxLength, okLabel }) → the text as typed, or null
  //   choose({ title, intro, items: [{ key, label, note, active, danger, swatch }], cls }) → key,
  //       or null; rows are buttons, arrows move between them, the active row is ticked and
  //       focused; `intro` is a line of text above the rows
  //   date({ title, value, clearLabel }) → "YYYY-MM-DD", "" when cleared (only with clearLabel),
  //       or null

  const U = () => window.QM_UI;
  const html = (...a) => window.QM_UI.html(...a);

  /** openModal wrapped in a promise: `settle(value)` closes the dialog with an answer. */
  function ask(options, build) {
    return new Promise((resolve) => {
      let done = false;
      const answer = (v) => {
        if (!done) resolve(v);
        done = true;
      };
      U().openModal({
        ...options,
        onCancel: () => answer(null),
        onReady(el, close) {
          build(el, (v) => {
            answer(v);
            close();
          });
        },
        onOk: options.onOk && ((el) => {
          const v = options.onOk(el);
          if (v === false) return false;
          answer(v);
          return true;
        }),
      });
    });
  }

  /** Enter in a dialog's one-line field presses its OK button. */
  function enterConfirms(input, dialog) {
    input.addEventListener("keydown", (e) => {
      // An input method's Enter confirms its composition, not the dialog.
      if (e.key !== "Enter" || e.isComposing || e.keyCode === 229) return;
      e.preventDefault();
      dialog.querySelector("[data-act='ok']").click();
    });
  }

  function text(options) {
    const o = options || {};
    const max = Number(o.maxLength) > 0 ? Number(o.maxLength) : null;
    const bodyHtml = html`<input class="input qp-text" type="text" aria-label="${o.title || ""}"
      placeholder="${o.placeholder || ""}" value="${o.value || ""}"${max ? html` maxlength="${max}"` : ""}>`;
    return ask({
      title: o.title,
      okLabel: o.okLabel,
      bodyHtml,
      onOk: (el) => el.querySelector(".qp-text").value,
    }, (el) => {
      const input = el.querySelector(".qp-text");
      enterConfirms(input, el);
      input.select();
    });
  }

  /** Up and down arrows move the focus through the rows. */
  function walk(el, selector) {
    el.addEventListener("keydown", (e) => {
      if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
      const rows = [...el.querySelectorAll(selector)];
      const at = rows.indexOf(document.activeElement);
      if (!rows.length || at < 0) return;
      e.preventDefault();
      rows[(at + (e.key === "ArrowDown" ? 1 : rows.length - 1)) % rows.length].focus();
    });
  }

  function rowHtml(item, i) {
    const cls = "qp-row" + (item.active ? " on" : "") + (item.danger ? " danger" : "");
    const swatch = item.swatch ? html`<i class="qp-swatch" style="background:${item.swatch}"></i>` : "";
    return html`<button type="button" class="${cls}" data-qp="${i}" aria-current="${!!item.active}">
      ${swatch}<span class="qp-label">${item.label}</span>${item.note ? html`<span class="qp-note">${item.note}</span>` : ""}
      ${item.active ? U().icon("check", 16) : ""}</button>`;
  }

  function choose(options) {
    const o = options || {};
    const items = Array.isArray(o.items) ? o.items : [];
    return ask({
      title: o.title,
      hideFoot: true,
      cls: "qp-choose" + (o.cls ? " " + o.cls : ""),
      bodyHtml: html`${o.intro ? html`<p class="qp-intro">${o.intro}</p>` : ""}
        <div class="qp-list" role="group" aria-label="${o.title || ""}">${items.map(rowHtml)}</div>`,
    }, (el, settle) => {
      el.addEventListener("click", (e) => {
        const row = e.target.closest("[data-qp]");
        if (row) settle(items[Number(row.dataset.qp)].key);
      });
      walk(el, ".qp-row");
      const first = el.querySelector(".qp-row.on") || el.querySelector(".qp-row");
      if (first) first.focus();
    });
  }

  function date(options) {
    const o = options || {};
    return ask({
      title: o.title,
      hideFoot: true,
      cls: "qp-date",
      bodyHtml: html`<div class="pk-cal qp-cal"></div>${o.clearLabel ? html`<button type="button" class="btn btn-block qp-clear">${o.clearLabel}</button>` : ""}`,
    }, (el, settle) => {
      window.QM_PICKERS.calendar(el.querySelector(".qp-cal"), { value: o.value, onPick: settle });
      const clear = el.querySelector(".qp-clear");
      if (clear) clear.addEventListener("click", () => settle(""));
    });
  }

  window.QM_PROMPT = { text, choose, date, enterConfirms };
})();
