(function () {
  "use strict";
  // Server-relative asset paths (avatars, photos) made loadable against the service address in use.

  function resolveAssetUrl(path) {
    const p = path === null || path === undefined ? "" : String(path).trim();
    if (!p) return null;
    if (/^https?:\/\//i.test(p)) return p;
    const cloud = window.QM_CLOUD;
    let base = "";
    if (cloud) {
      try { base = (cloud.getEnv && cloud.getEnv()) || cloud.DEFAULT_ENV || ""; } catch (_) { base = ""; }
    }
    const origin = String(base).trim().replace(/\/api\/?$/, "");
    if (!origin) return null;
    return origin + (p.charAt(0) === "/" ? "" : "/") + p;
  }

  Object.assign(window.QM_UI, {
    resolveAssetUrl,
  });
})();
