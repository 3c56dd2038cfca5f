(function () {
  "use strict";
  // Who the session is: the identity restored at start or a new anonymous one, sign-in by password
  // or SMS code, sign-out, the account profile, phone binding and the password.

  const {
    s, log, text, fail, failText, errText, is401, forgetIdentity, loadToken, saveToken, expire, api, authed, connected,
  } = window.QM_CLOUD_SESSION;
  const { isObj } = window.QM_VALUES;
  const { DEFAULT_ENV, getEnv, isConfigured, isDisabled } = window.QM_CLOUD;
  const REVIVE_MS = 30000;
  let running = null; // the `init` in flight: { epoch, promise }

  function status() {
    return {
      configured: s.configured,
      enabled: s.enabled,
      uid: s.uid,
      error: s.lastError,
      env: getEnv(),
      disabled: isDisabled(),
      defaultEnv: DEFAULT_ENV,
      account: s.accountUser,
    };
  }

  function profileFrom(me) {
    const copy = Object.assign({}, me);
    delete copy.__status;
    return copy;
  }

  /** Takes over a freshly issued token and identity. */
  function establish(answer, accountUser) {
    saveToken(answer.token);
    s.uid = answer.uid;
    s.accountUser = accountUser || null;
    s.enabled = true;
    s.lastError = "";
  }

  function anonymousSignIn() {
    return api("POST", "/auth/anonymous", {}, { token: null });
  }

  function init() {
    if (!running || running.epoch !== s.epoch) {
      const entry = { epoch: s.epoch, promise: null };
      entry.promise = runInit(s.epoch).finally(() => {
        if (running === entry) running = null;
      });
      running = entry;
    }
    return running.promise;
  }

  async function runInit(mine) {
    const stale = () => mine !== s.epoch;
    try {
      if (!isConfigured()) {
        s.configured = false;
        s.enabled = false;
        return status();
      }
      s.configured = true;
      if (!s.tokenSaved) {
        const loaded = await loadToken();
        if (stale()) return status();
        if (loaded) s.token = loaded;
      }

      if (s.token) {
        const me = await api("GET", "/auth/me");
        if (stale()) return status();
        if (is401(me)) {
          expire();
        } else if (isObj(me) && me.ok && me.uid) {
          s.uid = me.uid;
          s.profile = profileFrom(me);
          s.accountUser = me.type === "anon" ? null : text(me.username) || text(me.phone) || null;
          s.enabled = true;
          s.lastError = "";
          return status();
        } else {
          // Kept for the next attempt: the server may only be having a bad moment.
          s.enabled = false;
          s.lastError = failText(me, "身份校验失败");
          return status();
        }
      }

      const anon = await anonymousSignIn();
      if (stale()) return status();
      if (!isObj(anon) || !anon.ok || !anon.token) {
        s.enabled = false;
        s.lastError = failText(anon, "匿名登录失败");
        return status();
      }
      establish(anon, null);
      await loadProfile();
      return status();
    } catch (e) {
      if (!stale()) {
        s.enabled = false;
        s.lastError = errText(e);
      }
      return status();
    }
  }

  /** A session that failed at start connects by itself at a later sync, at most once per 30 s. */
  async function revive() {
    if (!isConfigured()) return false;
    if (s.enabled) return true;
    const now = Date.now();
    if (s.lastReviveAt !== null && now - s.lastReviveAt < REVIVE_MS) return false;
    s.lastReviveAt = now;
    await init();
    return s.enabled;
  }

  async function signIn(username, password) {
    try {
      const r = await api("POST", "/auth/login", { username, password }, { token: null });
      if (!isObj(r) || !r.ok || !r.token) return fail(failText(r, "登录失败"));
      s.epoch++;
      establish(r, username);
      await loadProfile();
      return { ok: true, status: status() };
    } catch (e) {
      return fail(errText(e));
    }
  }

  async function sendPhone(phone) {
    try {
      const r = await api("POST", "/auth/otp/send", { phone }, { token: null });
      if (!isObj(r) || !r.ok) return fail(failText(r, "发送验证码失败"));
      s.pendingPhone = phone;
      return { ok: true };
    } catch (e) {
      return fail(errText(e));
    }
  }

  async function verifyPhone(code) {
    if (!s.pendingPhone) return fail("请先获取短信验证码");
    try {
      const phone = s.pendingPhone;
      const r = await api("POST", "/auth/otp/verify", { phone, code: String(code) }, { token: null });
      if (!isObj(r) || !r.ok || !r.token) return fail(failText(r, "验证码校验失败"));
      s.epoch++;
      establish(r, text(r.phone) || phone);
      s.pendingPhone = "";
      await loadProfile();
      return { ok: true, status: status() };
    } catch (e) {
      return fail(errText(e));
    }
  }

  async function signOutAccount() {
    s.epoch++;
    if (s.token) {
      // Tokens are stateless: there is no server session whose end could fail in a way that matters.
      try { await api("POST", "/auth/logout", {}); } catch (_) { /* ignored */ }
    }
    saveToken("");
    forgetIdentity();
    try {
      const anon = await anonymousSignIn();
      if (!isObj(anon) || !anon.ok || !anon.token) {
        s.lastError = failText(anon, "匿名登录失败");
        return fail(s.lastError);
      }
      establish(anon, null);
      await loadProfile();
      return { ok: true, status: status() };
    } catch (e) {
      s.lastError = errText(e);
      return fail(s.lastError);
    }
  }

  function isAccount() {
    return !!s.accountUser;
  }
  function isEnabled() {
    return s.enabled;
  }
  function getAccountUser() {
    return s.accountUser;
  }

  /**
   * `proof` ({ password } or { currentCode }: a code sent to the current phone) is what the server
   * asks of an account that can already be signed in to.
   */
  function bindPhone(phone, code, proof) {
    return connected(async () => {
      const body = Object.assign({}, proof || {}, { phone: String(phone), code: String(code) });
      const r = await api("POST", "/auth/bind-phone", body);
      if (!isObj(r) || !r.ok) return fail(failText(r, "绑定失败"));
      // The server ends the other sessions and hands this one a new token.
      if (typeof r.token === "string" && r.token) saveToken(r.token);
      const profile = await loadProfile();
      if (profile) s.accountUser = text(profile.username) || text(profile.phone) || s.accountUser;
      return { ok: true, phone: text(r.phone) || String(phone), profile };
    });
  }

  async function loadProfile() {
    if (!s.uid || !s.token) {
      s.profile = null;
      return null;
    }
    const sent = s.token;
    try {
      const me = await api("GET", "/auth/me");
      if (is401(me)) expire(sent);
      else if (isObj(me) && me.ok && me.uid && s.token === sent) s.profile = profileFrom(me);
    } catch (e) {
      log("读取账号资料失败", errText(e));
    }
    return getProfile();
  }

  function getProfile() {
    if (s.profile) return Object.assign({}, s.profile);
    if (s.uid) return { uid: s.uid, type: "", phone: null, username: null, createdAt: 0 };
    return null;
  }

  /** `code`: for a first password, a code sent to the account's phone. */
  function changePassword(oldPassword, newPassword, code) {
    return connected(async () => {
      // Before a first password is set the server checks no old one.
      const noneYet = s.profile && s.profile.hasPassword === false;
      const body = { oldPassword: noneYet ? "" : oldPassword || "", newPassword };
      if (code) body.code = String(code);
      const r = await authed("POST", "/auth/password", body);
      if (!isObj(r) || !r.ok) return fail(failText(r, "密码修改失败"));
      // The server ends the other sessions and hands this one a new token.
      if (typeof r.token === "string" && r.token) saveToken(r.token);
      await loadProfile();
      return { ok: true, hasPassword: r.hasPassword !== false };
    });
  }

  Object.assign(window.QM_CLOUD_SESSION, { revive, loadProfile });
  Object.assign(window.QM_CLOUD, {
    init,
    status,
    isEnabled,
    signIn,
    sendPhone,
    verifyPhone,
    signOutAccount,
    isAccount,
    getAccountUser,
    bindPhone,
    loadProfile,
    getProfile,
    changePassword,
  });
})();
