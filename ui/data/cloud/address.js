(function () {
  "use strict";
  // Where the sync server is: the stored address (the built-in one by default) and switching sync off.

  const { s, trimSlashes, forgetIdentity, saveToken } = window.QM_CLOUD_SESSION;
  const LOCAL = window.QM_LOCAL;
  const DEFAULT_ENV = "http://127.0.0.1:3000/api";
  const KEY_BASE = "qimu_api_base";
  const KEY_OFF = "qimu_cloud_off";

  function storedBase() {
    return (LOCAL.text(KEY_BASE) || "").trim() || DEFAULT_ENV;
  }
  function isDisabled() {
    return !!LOCAL.text(KEY_OFF);
  }
  function getEnv() {
    return isDisabled() ? "" : storedBase();
  }
  function isConfigured() {
    return getEnv() !== "";
  }

  /** Whether setEnv(v) keeps the server (and with it the token and the account's data). */
  function isSameServer(v) {
    const next = (v == null ? "" : String(v)).trim() || DEFAULT_ENV;
    return trimSlashes(next) === trimSlashes(storedBase());
  }

  function setEnv(v) {
    const next = (v == null ? "" : String(v)).trim();
    const before = trimSlashes(storedBase());
    LOCAL.remove(KEY_OFF);
    if (next) LOCAL.setText(KEY_BASE, next, "cloud");
    else LOCAL.remove(KEY_BASE);
    // A token must never be sent to another server; the same server keeps it, so switching sync
    // off and on again does not make a new anonymous account.
    if (trimSlashes(storedBase()) !== before) {
      s.epoch++;
      saveToken("");
      forgetIdentity();
    }
  }

  // The address stays stored while sync is off: it tells which server the kept token belongs to,
  // so that switching on again with another address still drops the token.
  function disable() {
    s.epoch++;
    LOCAL.setText(KEY_OFF, "1", "cloud");
  }

  Object.assign(window.QM_CLOUD, {
    DEFAULT_ENV,
    isConfigured,
    getEnv,
    setEnv,
    isSameServer,
    disable,
    isDisabled,
  });
})();
