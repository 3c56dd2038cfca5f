(function () {
  "use strict";
  // Saving a text file the user asked for (exports): the desktop's save dialog and the host's
  // write command; in a plain browser, or when the host cannot write it, a download of the same
  // file. Never throws: the answer is { ok, cancelled, error, path, download }.

  const URL_KEEP_MS = 2000;

  function hostCanSave() {
    const h = window.QM_HOST;
    return !!(h && typeof h.invoke === "function" && h.dialog && typeof h.dialog.save === "function");
  }

  function download(name, text, type) {
    try {
      const blob = new Blob([text], { type });
      const url = URL.createObjectURL(blob);
      const a = document.createElement("a");
      a.href = url;
      a.download = name;
      a.hidden = true;
      document.body.appendChild(a);
      a.click();
      a.remove();
      // The browser reads the object URL after the click returns; released a moment later.
      setTimeout(() => URL.revokeObjectURL(url), URL_KEEP_MS);
      return { ok: true, download: true };
    } catch (e) {
      console.warn("[files] download failed", e);
      return { ok: false, error: "文件没能保存：" + ((e && e.message) || String(e)) };
    }
  }

  /**
   * saveText({ name, text, type = "text/csv;charset=utf-8", filter = { name: "CSV", extensions:
   * ["csv"] }, title }) → Promise<{ ok, cancelled?, error?, path?, download? }>. Cancelling the
   * dialog answers { ok: false, cancelled: true } and shows nothing.
   */
  async function saveText(options) {
    const o = options || {};
    const name = String(o.name || "export.csv");
    const text = o.text === null || o.text === undefined ? "" : String(o.text);
    const type = o.type || "text/csv;charset=utf-8";
    if (hostCanSave()) {
      const filter = o.filter || { name: "CSV", extensions: ["csv"] };
      let path = null;
      try {
        path = await window.QM_HOST.dialog.save({ title: o.title, defaultPath: name, filters: [filter] });
      } catch (e) {
        console.warn("[files] save dialog failed, downloading instead", e);
        return download(name, text, type);
      }
      if (!path) return { ok: false, cancelled: true };
      try {
        await window.QM_HOST.invoke("write_export_file", { path, contents: text });
        return { ok: true, path };
      } catch (e) {
        console.warn("[files] host could not write the file, downloading instead", e);
        return download(name, text, type);
      }
    }
    return download(name, text, type);
  }

  window.QM_FILES = { saveText };
})();
