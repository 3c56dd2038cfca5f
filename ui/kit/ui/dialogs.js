(function () {
  "use strict";
  // Dialogs (stacked, Escape closes the top one, the focus kept inside and given back), the
  // yes/no question and the empty-state block.

  const doc = document;
  const { html, esc, el, icon, FOCUSABLE, focusTrail, refocus, focusLost } = window.QM_UI;

  const FOCUS_FIRST = [
    "input:not([type])", "input[type=text]", "input[type=search]", "input[type=email]",
    "input[type=tel]", "input[type=password]", "input[type=number]", "input[type=url]",
    "textarea", ".btn-primary",
  ].join(",");
  const HANDLED = "__qmModalHandled";
  let dialogSeq = 0;

  function openModal(options) {
    const o = options || {};
    const root = doc.getElementById("modal-root") || doc.body;
    // The control to come back to, remembered by what it is: a redraw behind the dialog (a saved
    // task's card) replaces the element, and its successor takes the focus.
    const back = o.returnFocus && o.returnFocus.nodeType === 1 ? focusTrail(o.returnFocus) : focusTrail();

    const mask = el("div", "modal-mask" + (o.maskCls ? " " + o.maskCls : ""));
    const dialog = el("div", "modal" + (o.width ? " modal-wide" : "") + (o.cls ? " " + o.cls : ""));
    const titleId = "qm-dialog-" + ++dialogSeq;
    dialog.setAttribute("role", o.role === "alertdialog" ? "alertdialog" : "dialog");
    dialog.setAttribute("aria-modal", "true");
    dialog.setAttribute("aria-labelledby", titleId);
    if (o.width) dialog.style.maxWidth = o.width;
    const okCls = o.danger ? "btn btn-danger" : "btn btn-primary";
    dialog.innerHTML =
      `<div class="modal-head"><h3 class="modal-title" id="${titleId}">${esc(o.title)}</h3>` +
      `<button type="button" class="modal-x" data-act="cancel" title="关闭" aria-label="关闭">${icon("close", 16)}</button></div>` +
      `<div class="modal-body">${o.bodyHtml || ""}</div>` +
      (o.hideFoot
        ? ""
        : '<div class="modal-foot">' +
          (o.hideCancel ? "" : `<button type="button" class="btn" data-act="cancel">${esc(o.cancelLabel || "取消")}</button>`) +
          `<button type="button" class="${okCls}" data-act="ok">${esc(o.okLabel || "确定")}</button></div>`);
    mask.appendChild(dialog);

    let closed = false;
    let busy = false;

    function close() {
      if (closed) return;
      closed = true;
      doc.removeEventListener("keydown", onKey);
      const hadFocus = mask.contains(doc.activeElement);
      if (mask.parentNode) mask.parentNode.removeChild(mask);
      // A dialog that opened another one on its way out (the editor's delete asks to confirm)
      // keeps the focus where that one put it.
      if (hadFocus || focusLost()) refocus(back);
    }

    function cancel() {
      if (closed) return;
      close();
      if (o.onCancel) o.onCancel();
    }

    function ok() {
      if (closed || busy) return;
      const result = o.onOk ? o.onOk(dialog) : true;
      if (result && typeof result.then === "function") {
        // An asynchronous validator keeps the dialog until it answers.
        busy = true;
        result.then(
          (r) => { busy = false; if (r !== false) close(); },
          (e) => { busy = false; console.error("[ui] dialog", e); },
        );
        return;
      }
      if (result !== false) close();
    }

    function onKey(e) {
      if (e[HANDLED] || root.lastElementChild !== mask) return; // only the top-most dialog answers
      if (e.key === "Escape") {
        e[HANDLED] = true;
        cancel();
      } else if (e.key === "Tab") {
        keepFocusInside(e);
      }
    }

    // Tab and Shift+Tab cycle through the dialog's controls instead of leaving it.
    function keepFocusInside(e) {
      const items = Array.prototype.filter.call(dialog.querySelectorAll(FOCUSABLE), (n) => !n.disabled && !n.closest("[hidden]"));
      if (!items.length) return;
      const first = items[0];
      const last = items[items.length - 1];
      const at = doc.activeElement;
      const outside = !dialog.contains(at);
      if (e.shiftKey && (at === first || outside)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && (at === last || outside)) {
        e.preventDefault();
        first.focus();
      }
    }

    // A press that began inside the dialog (a text selection dragged out of it) ends in a click
    // on the backdrop too: only a press and release both on the backdrop close the dialog.
    let pressedOnMask = false;
    mask.addEventListener("mousedown", (e) => { pressedOnMask = e.target === mask; });
    mask.addEventListener("click", (e) => {
      const fromMask = pressedOnMask;
      pressedOnMask = false;
      if (e.target === mask) return fromMask ? cancel() : undefined;
      const actor = e.target.closest ? e.target.closest("[data-act]") : null;
      if (!actor || !dialog.contains(actor)) return;
      const act = actor.getAttribute("data-act");
      if (act === "cancel") cancel();
      else if (act === "ok") ok();
    });
    doc.addEventListener("keydown", onKey);

    root.appendChild(mask);
    if (o.onReady) o.onReady(dialog, close);
    // The first field or the main button; a destructive question starts on its safe answer.
    const first = dialog.querySelector(FOCUS_FIRST) ||
      dialog.querySelector('.modal-foot [data-act="cancel"]') || dialog.querySelector(FOCUSABLE);
    if (first && !closed && !dialog.contains(doc.activeElement)) first.focus();
    return { close, node: dialog };
  }

  let confirmSeq = 0;

  function confirm(options) {
    const o = options || {};
    const textId = "qm-confirm-" + ++confirmSeq;
    return new Promise((resolve) => {
      openModal({
        title: o.title || "确认",
        role: "alertdialog",
        bodyHtml: `<p class="confirm-text" id="${textId}">${esc(o.body).replace(/\r?\n/g, "<br>")}</p>`,
        okLabel: o.okLabel || "确定",
        cancelLabel: o.cancelLabel || "取消",
        danger: !!o.danger,
        cls: "modal-confirm",
        returnFocus: o.returnFocus,
        onReady: (node) => node.setAttribute("aria-describedby", textId),
        onOk: () => { resolve(true); return true; },
        onCancel: () => resolve(false),
      });
    });
  }

  function empty(title, subtitle, iconName) {
    return html`<div class="empty"><div class="empty-ic">${icon(iconName || "note", 26)}</div>
      <div class="empty-title">${title}</div>${subtitle && html`<div class="empty-sub">${subtitle}</div>`}</div>`;
  }

  Object.assign(window.QM_UI, {
    openModal, confirm, empty,
  });
})();
