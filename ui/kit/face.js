(function () {
  "use strict";
  // A person's round avatar: the picture when there is one, the first character of the name
  // beneath it, shown when there is no picture or the picture fails to load.

  /** Markup of an avatar; `path` is a server-relative or absolute picture address, may be empty. */
  function markup(path, name, fallback = "友") {
    const U = window.QM_UI;
    const letter = window.QM_VALUES.initial(name, fallback);
    const pic = typeof path === "string" && path.trim() ? U.resolveAssetUrl(path.trim()) : "";
    return U.html`<span class="qm-face" aria-hidden="true">${pic ? U.html`<img src="${pic}" alt="" data-avatar-pic>` : ""}<span>${letter}</span></span>`;
  }

  /** Removes avatar pictures under root that fail to load; `listen` binds (error does not bubble). */
  function dropBroken(root, listen) {
    const onError = (e) => {
      if (e.target && e.target.hasAttribute && e.target.hasAttribute("data-avatar-pic")) e.target.remove();
    };
    if (listen) listen(root, "error", onError, true);
    else root.addEventListener("error", onError, true);
  }

  window.QM_FACE = { markup, dropBroken };
})();
