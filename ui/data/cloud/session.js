// The cloud session (QM_CLOUD), one file per job in data/cloud/: where the sync server is, the
// bearer token (kept in the system's credential store through the host bridge), the requests, the
// identity (restored or anonymous), sign-in and sign-out, and the requests several parts of the
// app share (sync document, points, daily quote, image upload).
// No operation throws into a view: failures come back as { ok: false, error }.
(function () {
  "use strict";
  // This file holds the session's working state and the helpers the files of data/cloud/ share.
  // Only those files read QM_CLOUD_SESSION; the rest of the app goes through QM_CLOUD.

  const { isObj } = window.QM_VALUES;
  const EXPIRED = "登录已过期，请重新登录";
  const NOT_CONNECTED = "还没有连上服务端，稍后再试";

  const s = {
    token: "",
    uid: null,
    accountUser: null,
    profile: null,
    configured: false,
    enabled: false,
    lastError: "",
    pendingPhone: "",
    lastReviveAt: null,
    // Bumped by every identity or server change made from outside `init`, so that an `init` still
    // waiting on the network cannot overwrite the newer identity when its answer finally arrives.
    epoch: 0,
    // Once this run has saved or cleared a token, memory is authoritative: a secure-store write or
    // delete that failed must not bring back a token (possibly another server's) at the next `init`.
    tokenSaved: false,
  };

  function log(what, detail) {
    try { console.warn("[cloud] " + what, detail === undefined ? "" : detail); } catch (_) { /* no console */ }
  }

  function text(v) {
    return typeof v === "string" ? v : "";
  }
  function fail(error, extra) {
    return Object.assign({ ok: false, error }, extra);
  }
  /** The server's sentence, else its code, else our own fallback. */
  function failText(answer, fallback) {
    return (isObj(answer) && (text(answer.message) || text(answer.error))) || fallback;
  }
  function errText(e) {
    return (e && (e.message || e.name)) || String(e);
  }
  function is401(answer) {
    return isObj(answer) && answer.__status === 401;
  }
  function trimSlashes(url) {
    return url.replace(/\/+$/, "");
  }

  function forgetIdentity() {
    s.uid = null;
    s.accountUser = null;
    s.profile = null;
    s.enabled = false;
  }

  window.QM_CLOUD_SESSION = {
    s, EXPIRED, NOT_CONNECTED,
    log, text, fail, failText, errText, is401, trimSlashes, forgetIdentity,
  };
  window.QM_CLOUD = {};
})();
