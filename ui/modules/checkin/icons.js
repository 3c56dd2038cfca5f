(function () {
  "use strict";
  // The check-in icon catalogue: the server's list when it has one, else the eight built-in icons.
  // It is loaded once per run, at the first mount, and kept for the run. A goal stores only the
  // emoji; its picture is looked up here, and a picture that fails to load is remembered so that
  // later drawings go straight to the line icon the kit maps to the emoji.

  const RULES = () => window.QM_CHECKIN_RULES;
  const state = { icons: null, loading: null, version: 0 };
  const broken = new Set(); // picture addresses that failed to load in this run

  /** The catalogue to show: the loaded one when it has entries, else the built-in one. */
  function list() {
    return state.icons && state.icons.length ? state.icons : RULES().FALLBACK_ICONS;
  }

  /**
   * Starts the one load of the run (later calls share it). Resolves when it has ended, whatever
   * its outcome: without a service, or on any failure, the built-in catalogue stays.
   */
  function load() {
    if (state.loading) return state.loading;
    if (!window.QM_ENDPOINTS.configured()) {
      state.icons = [];
      state.loading = Promise.resolve();
      return state.loading;
    }
    // Without an answer the built-in icons are used.
    state.loading = window.QM_ENDPOINTS.checkinIcons().then((answer) => {
      state.icons = RULES().catalogFrom(answer) || [];
      if (answer) state.version++;
    });
    return state.loading;
  }

  /** The loadable address of the picture for an emoji, or "" for the line icon. */
  function pictureOf(emoji) {
    const key = String(emoji || "").replace(/\uFE0F/g, "").trim();
    const entry = (state.icons || []).find((i) => i.image && i.emoji.replace(/\uFE0F/g, "").trim() === key);
    const url = entry ? window.QM_UI.resolveAssetUrl(entry.image) : null;
    return url && !broken.has(url) ? url : "";
  }

  /** Markup of an emoji's picture, or of its line icon. */
  function markup(emoji, size) {
    const ui = window.QM_UI;
    const url = pictureOf(emoji);
    if (!url) return ui.icon(ui.iconForEmoji(emoji), size);
    return ui.html`<img class="ck-pic" src="${url}" alt="" width="${size}" height="${size}" data-emoji="${emoji}">`;
  }

  /** Handles an image's error event (listen with capture: it does not bubble). Answers whether it
   *  was one of these pictures; it is then replaced by the line icon, or hidden when asked. */
  function onError(e, { hide = false } = {}) {
    const img = e.target;
    if (!img || !img.classList || !img.classList.contains("ck-pic")) return false;
    broken.add(img.src);
    state.version++;
    const ui = window.QM_UI;
    if (hide) img.hidden = true;
    else img.replaceWith(ui.el("span", "ck-pic-ic", ui.icon(ui.iconForEmoji(img.dataset.emoji), Number(img.width) || 20)));
    return true;
  }

  /** Grows whenever pictures change (the catalogue arrived, a picture failed): markup drawn at an
   *  older version is stale. */
  const version = () => state.version;

  window.QM_CHECKIN_ICONS = Object.freeze({ list, load, pictureOf, markup, onError, version });
})();
