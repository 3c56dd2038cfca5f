(function () {
  "use strict";
  // Copying text: the desktop's clipboard, else the web view's, else the copy command.

  const doc = document;
  const { el, toast } = window.QM_UI;
  const COPY_FAILED = "复制失败，请手动选择";

  function copyByCommand(text) {
    const area = el("textarea");
    area.value = text;
    area.setAttribute("readonly", "");
    area.style.cssText = "position:fixed;top:0;left:0;width:1px;height:1px;opacity:0;pointer-events:none;";
    doc.body.appendChild(area);
    try {
      area.select();
      if (!doc.execCommand("copy")) throw new Error("copy command refused");
    } finally {
      area.remove();
    }
  }

  /** Copies text, toasting okMsg (default "已复制") or, when every way failed, failMsg. */
  async function copyText(text, okMsg, failMsg) {
    const value = text === null || text === undefined ? "" : String(text);
    const done = () => { toast(okMsg || "已复制"); return true; };
    const host = window.QM_HOST;
    if (host && host.clipboard && host.clipboard.writeText) {
      try { await host.clipboard.writeText(value); return done(); } catch (_) { /* next way */ }
    }
    const nav = window.navigator && window.navigator.clipboard;
    if (nav && nav.writeText) {
      try { await nav.writeText(value); return done(); } catch (_) { /* next way */ }
    }
    try {
      copyByCommand(value);
      return done();
    } catch (e) {
      console.warn("[ui] copy", e);
      toast(failMsg || COPY_FAILED);
      return false;
    }
  }

  Object.assign(window.QM_UI, {
    copyText,
  });
})();
