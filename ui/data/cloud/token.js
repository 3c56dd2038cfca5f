(function () {
  "use strict";
  // The bearer token, kept in the system's credential store through the host bridge (local storage
  // stands in for it in a plain browser).

  const { s, EXPIRED, log, text, forgetIdentity } = window.QM_CLOUD_SESSION;
  const LOCAL = window.QM_LOCAL;
  const TOKEN_ITEM = "cloud-token";
  const KEY_TOKEN = "qimu_cloud_token";

  function hasHost() {
    return !!(window.QM_HOST && typeof window.QM_HOST.invoke === "function");
  }

  // Secure-store operations run strictly one after another: a sign-out's delete must never land
  // after the following anonymous sign-in's write. A failure only reaches its own caller.
  let secureQueue = Promise.resolve();
  function secure(command, value) {
    const run = secureQueue.then(() => secureOp(command, value));
    secureQueue = run.then(() => {}, () => {});
    return run;
  }
  function secureOp(command, value) {
    if (hasHost()) {
      const args = command === "secure_set" ? { key: TOKEN_ITEM, value } : { key: TOKEN_ITEM };
      return window.QM_HOST.invoke(command, args);
    }
    // Plain browser preview: local storage stands in for the credential store.
    if (command === "secure_get") return LOCAL.text(KEY_TOKEN);
    if (command === "secure_set" && value) {
      if (!LOCAL.setText(KEY_TOKEN, value, "cloud")) throw new Error("本地存储不可写");
    } else {
      LOCAL.remove(KEY_TOKEN);
    }
    return null;
  }

  async function loadToken() {
    try {
      const stored = text(await secure("secure_get"));
      if (stored) return stored;
    } catch (e) {
      log("读取安全存储失败", e);
    }
    if (!hasHost()) return "";
    // An older version kept the token in plain text: move it once, and keep the plain copy only
    // while the move fails (it is tried again at the next start; plain text is never written anew).
    const legacy = (LOCAL.text(KEY_TOKEN) || "").trim();
    if (!legacy) return "";
    try {
      await secure("secure_set", legacy);
      LOCAL.remove(KEY_TOKEN);
    } catch (e) {
      log("迁移旧凭据失败", e);
    }
    return legacy;
  }

  /** Changes the in-memory token at once; the secure store follows in queue order. */
  function saveToken(token) {
    const t = token || "";
    s.token = t;
    s.tokenSaved = true;
    if (t) secure("secure_set", t).catch((e) => log("保存凭据失败", e));
    else secure("secure_delete").catch(() => {});
    if (hasHost()) LOCAL.remove(KEY_TOKEN);
  }

  /**
   * Ends the session whose token the server refused. A refusal that arrives after the identity
   * already changed (a sign-in while the request was out) concerns a token no longer held.
   */
  function expire(refused) {
    if (refused !== undefined && refused !== s.token) return;
    saveToken("");
    forgetIdentity();
    s.lastError = EXPIRED;
  }

  Object.assign(window.QM_CLOUD_SESSION, { hasHost, loadToken, saveToken, expire });
})();
