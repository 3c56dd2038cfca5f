(function () {
  "use strict";
  // A refusal shown under its form field, read with the field by assistive technology.

  const doc = document;
  const { el } = window.QM_UI;

  let errorSeq = 0;

  /**
   * Shows `message` under a form control (and tells assistive technology that the control is
   * invalid); an empty message removes it. The message goes at the end of the control's
   * `[data-field]` container, else right after `options.after` or the control itself. Typing in
   * the control clears it.
   */
  function fieldError(input, message, options) {
    if (!input) return;
    const o = options || {};
    const oldId = input.getAttribute("data-error-id");
    const old = oldId ? doc.getElementById(oldId) : null;
    const describedBy = (input.getAttribute("aria-describedby") || "").split(/\s+/).filter((t) => t && t !== oldId);
    if (old) old.remove();
    if (!message) {
      input.removeAttribute("aria-invalid");
      input.removeAttribute("data-error-id");
      if (describedBy.length) input.setAttribute("aria-describedby", describedBy.join(" "));
      else input.removeAttribute("aria-describedby");
      return;
    }
    const id = "qm-field-error-" + ++errorSeq;
    const note = el("p", "field-error");
    note.id = id; // read with the field; the toast beside it is what is announced
    note.textContent = String(message);
    const box = input.closest("[data-field]");
    if (box) box.appendChild(note);
    else (o.after || input).insertAdjacentElement("afterend", note);
    input.setAttribute("aria-invalid", "true");
    input.setAttribute("data-error-id", id);
    input.setAttribute("aria-describedby", describedBy.concat(id).join(" "));
    input.addEventListener("input", () => {
      if (input.getAttribute("data-error-id") === id) fieldError(input, "");
    }, { once: true });
  }

  Object.assign(window.QM_UI, {
    fieldError,
  });
})();
