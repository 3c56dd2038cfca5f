(function () {
  "use strict";
  // Markup that is escaped by default: the `html` template, `trusted` for markup already built,
  // and `esc` for plain text. QM_UI starts here; the other files of kit/ui/ add their members.

  // Markup that is safe to insert as it stands: built by `html`, an icon, or marked by `trusted`.
  // It is a string object, so it concatenates, compares by content and goes into innerHTML like
  // any string; `html` alone tells it apart from user text.
  class Markup extends String {}

  /** Marks already-built markup as safe to insert unescaped (never user text). */
  function trusted(markup) {
    return markup instanceof Markup ? markup : new Markup(markup === null || markup === undefined ? "" : markup);
  }

  function fragment(value) {
    if (value instanceof Markup) return value.valueOf();
    if (Array.isArray(value)) return value.map(fragment).join("");
    if (value === null || value === undefined || value === false) return "";
    return esc(value);
  }

  // A value that is a whole quoted attribute value: aria-pressed="${on}".
  function wholeAttribute(before, after) {
    const quote = before.slice(-1);
    return (quote === '"' || quote === "'") && /=\s*$/.test(before.slice(0, -1)) && after[0] === quote;
  }

  /** Tagged template: every interpolated value is escaped unless it is Markup; arrays join;
   * null, undefined and false leave nothing (so `${cond && html`...`}` works), except a boolean
   * that is a whole attribute value, which says "true" or "false" (aria-pressed="${on}"). */
  function html(strings, ...values) {
    let out = strings[0];
    for (let i = 0; i < values.length; i++) {
      const value = values[i];
      const bool = typeof value === "boolean" && wholeAttribute(strings[i], strings[i + 1]);
      out += (bool ? String(value) : fragment(value)) + strings[i + 1];
    }
    return new Markup(out);
  }

  function esc(s) {
    if (s === null || s === undefined) return "";
    return String(s)
      .replace(/&/g, "&amp;")
      .replace(/</g, "&lt;")
      .replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;")
      .replace(/'/g, "&#39;");
  }

  window.QM_UI = {
    html, trusted, Markup, esc,
  };
})();
