// The cloud session: where the sync server is, the bearer token (kept in the system's credential
// store through the host bridge), the identity (restored or anonymous), sign-in and sign-out, and the
// requests several parts of the app share (sync document, points, daily quote, image upload).
// No operation throws into a view: failures come back as { ok: false, error }.
(function () {
  "use strict";

  const DEFAULT_ENV = "http://127.0.0.1:3000/api";
  const TOKEN_ITEM = "cloud-token";
  const KEY_BASE = "qimu_api_base";
  const KEY_OFF = "qimu_cloud_off";
  const KEY_TOKEN = "qimu_cloud_token";
  const KEY_DEVICE = "qimu_device_id";
  const REVIVE_MS = 30000;
  // A request that never answers would otherwise hold the store's single push slot forever. The
  // limit is on silence, not on length: it starts again whenever part of the answer arrives.
  // While the request's own body is still going out nothing can be observed (fetch reports no
  // upload progress), so that phase is allowed the body's size at a slow link's rate on top.
  const REQUEST_TIMEOUT_MS = 30000;
  const UPLOAD_TIMEOUT_MS = 60000;
  const SLOW_LINK_BYTES_PER_MS = 16; // 16 KB/s
  const INVITE_ALPHABET = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
  // The sync document's fields in contract order; a push carries these and nothing else.
  const SYNC_FIELDS = window.QM_FIELDS.NAMES;

  const EXPIRED = "登录已过期，请重新登录";
  const NOT_CONNECTED = "还没有连上服务端，稍后再试";
  const SYNC_OFF = "云同步已关闭";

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
  };
  // Bumped by every identity or server change made from outside `init`, so that an `init` still
  // waiting on the network cannot overwrite the newer identity when its answer finally arrives.
  let epoch = 0;
  let running = null; // the `init` in flight: { epoch, promise }
  // Once this run has saved or cleared a token, memory is authoritative: a secure-store write or
  // delete that failed must not bring back a token (possibly another server's) at the next `init`.
  let tokenSaved = false;
  let localDeviceId = "";

  // ---- small helpers ----------------------------------------------------------------------

  function log(what, detail) {
    try { console.warn("[cloud] " + what, detail === undefined ? "" : detail); } catch (_) { /* no console */ }
  }

  function lsGet(key) {
    try { return window.localStorage.getItem(key); } catch (_) { return null; }
  }
  function lsSet(key, value) {
    try { window.localStorage.setItem(key, value); return true; } catch (_) { return false; }
  }
  function lsRemove(key) {
    try { window.localStorage.removeItem(key); } catch (_) { /* unavailable storage counts as empty */ }
  }

  function text(v) {
    return typeof v === "string" ? v : "";
  }
  function isObject(v) {
    return v !== null && typeof v === "object" && !Array.isArray(v);
  }
  function fail(error, extra) {
    return Object.assign({ ok: false, error }, extra);
  }
  /** The server's sentence, else its code, else our own fallback. */
  function failText(answer, fallback) {
    return (isObject(answer) && (text(answer.message) || text(answer.error))) || fallback;
  }
  function errText(e) {
    return (e && (e.message || e.name)) || String(e);
  }
  function is401(answer) {
    return isObject(answer) && answer.__status === 401;
  }
  function trimSlashes(url) {
    return url.replace(/\/+$/, "");
  }
  function randomBase36(n) {
    const bytes = new Uint8Array(n);
    if (window.crypto && window.crypto.getRandomValues) window.crypto.getRandomValues(bytes);
    else for (let i = 0; i < n; i++) bytes[i] = Math.floor(Math.random() * 256);
    let out = "";
    for (let i = 0; i < n; i++) out += (bytes[i] % 36).toString(36);
    return out;
  }

  // ---- service address --------------------------------------------------------------------

  function storedBase() {
    return (lsGet(KEY_BASE) || "").trim() || DEFAULT_ENV;
  }
  function isDisabled() {
    return !!lsGet(KEY_OFF);
  }
  function getEnv() {
    return isDisabled() ? "" : storedBase();
  }
  function isConfigured() {
    return getEnv() !== "";
  }

  function forgetIdentity() {
    s.uid = null;
    s.accountUser = null;
    s.profile = null;
    s.enabled = false;
  }

  /** Whether setEnv(v) keeps the server (and with it the token and the account's data). */
  function isSameServer(v) {
    const next = (v == null ? "" : String(v)).trim() || DEFAULT_ENV;
    return trimSlashes(next) === trimSlashes(storedBase());
  }

  function setEnv(v) {
    const next = (v == null ? "" : String(v)).trim();
    const before = trimSlashes(storedBase());
    lsRemove(KEY_OFF);
    if (next) lsSet(KEY_BASE, next);
    else lsRemove(KEY_BASE);
    // A token must never be sent to another server; the same server keeps it, so switching sync
    // off and on again does not make a new anonymous account.
    if (trimSlashes(storedBase()) !== before) {
      epoch++;
      saveToken("");
      forgetIdentity();
    }
  }

  // The address stays stored while sync is off: it tells which server the kept token belongs to,
  // so that switching on again with another address still drops the token.
  function disable() {
    epoch++;
    lsSet(KEY_OFF, "1");
  }

  // ---- the token in the secure store ------------------------------------------------------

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
    if (command === "secure_get") return lsGet(KEY_TOKEN);
    if (command === "secure_set" && value) {
      if (!lsSet(KEY_TOKEN, value)) throw new Error("本地存储不可写");
    } else {
      lsRemove(KEY_TOKEN);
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
    const legacy = (lsGet(KEY_TOKEN) || "").trim();
    if (!legacy) return "";
    try {
      await secure("secure_set", legacy);
      lsRemove(KEY_TOKEN);
    } catch (e) {
      log("迁移旧凭据失败", e);
    }
    return legacy;
  }

  /** Changes the in-memory token at once; the secure store follows in queue order. */
  function saveToken(token) {
    const t = token || "";
    s.token = t;
    tokenSaved = true;
    if (t) secure("secure_set", t).catch((e) => log("保存凭据失败", e));
    else secure("secure_delete").catch(() => {});
    if (hasHost()) lsRemove(KEY_TOKEN);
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

  // ---- requests ---------------------------------------------------------------------------

  /** Upper bound of a request body's size in bytes (a text's UTF-8 form is at most 3 per unit). */
  function bodyBytes(body) {
    if (typeof body === "string") return body.length * 3;
    return (body && (body.byteLength || body.size)) || 0;
  }

  /** The answer's text, read piece by piece so that each piece tells that the transfer lives. */
  async function readText(res, alive) {
    const stream = res.body;
    if (!stream || typeof stream.getReader !== "function" || typeof TextDecoder !== "function") return res.text();
    const reader = stream.getReader();
    const decoder = new TextDecoder();
    let out = "";
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return out + decoder.decode();
      alive();
      out += decoder.decode(value, { stream: true });
    }
  }

  /** fetch with a limit on silence; any failure to get an answer becomes the connection error. */
  async function request(url, init, timeoutMs) {
    const ctl = typeof AbortController === "function" ? new AbortController() : null;
    let timedOut = false;
    let timer = 0;
    const arm = (ms) => {
      if (!ctl) return;
      clearTimeout(timer);
      timer = setTimeout(() => { timedOut = true; ctl.abort(); }, ms);
    };
    arm(timeoutMs + Math.ceil(bodyBytes(init.body) / SLOW_LINK_BYTES_PER_MS));
    try {
      const res = await fetch(url, ctl ? Object.assign({ signal: ctl.signal }, init) : init);
      arm(timeoutMs);
      return { status: res.status, ok: res.ok, body: await readText(res, () => arm(timeoutMs)) };
    } catch (e) {
      const why = timedOut ? "请求超时" : errText(e);
      log("请求失败 " + init.method + " " + url, why);
      throw new Error("无法连接服务端（" + url + "）· " + why);
    } finally {
      clearTimeout(timer);
    }
  }

  function parseJson(res) {
    let body;
    try {
      body = JSON.parse(res.body);
    } catch (_) {
      throw new Error("服务端返回了非 JSON 响应（HTTP " + res.status + "）");
    }
    if (isObject(body)) body.__status = res.status;
    return body;
  }

  /**
   * The request wrapper, open to modules. Resolves with the server's answer (with `__status`)
   * whatever its `ok` says; rejects only when there is no usable answer.
   */
  async function api(method, path, body, opts) {
    const o = opts || {};
    const env = getEnv();
    if (!env) throw new Error(SYNC_OFF);
    const url = trimSlashes(env) + path;
    const token = o.token !== undefined ? o.token : s.token;
    const headers = {};
    if (token) headers.Authorization = "Bearer " + token;
    const init = { method, headers };
    if (body !== undefined && body !== null) {
      headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    for (const [k, v] of Object.entries(o.headers || {})) {
      if (v !== undefined && v !== null && v !== "") headers[k] = String(v);
    }
    return parseJson(await request(url, init, REQUEST_TIMEOUT_MS));
  }

  /** `api` for calls that treat 401 as an expired session: it ends the session and rejects. */
  async function authed(method, path, body, opts) {
    const sent = s.token;
    const answer = await api(method, path, body, opts);
    if (is401(answer)) {
      expire(sent);
      throw new Error(EXPIRED);
    }
    return answer;
  }

  /** Runs `fn` only with an established identity; any exception becomes the result's error. */
  async function connected(fn) {
    if (!s.uid || !s.token) return fail(NOT_CONNECTED);
    try {
      return await fn();
    } catch (e) {
      return fail(errText(e));
    }
  }

  // ---- identity ---------------------------------------------------------------------------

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
    if (!running || running.epoch !== epoch) {
      const entry = { epoch, promise: null };
      entry.promise = runInit(epoch).finally(() => {
        if (running === entry) running = null;
      });
      running = entry;
    }
    return running.promise;
  }

  async function runInit(mine) {
    const stale = () => mine !== epoch;
    try {
      if (!isConfigured()) {
        s.configured = false;
        s.enabled = false;
        return status();
      }
      s.configured = true;
      if (!tokenSaved) {
        const loaded = await loadToken();
        if (stale()) return status();
        if (loaded) s.token = loaded;
      }

      if (s.token) {
        const me = await api("GET", "/auth/me");
        if (stale()) return status();
        if (is401(me)) {
          expire();
        } else if (isObject(me) && me.ok && me.uid) {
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
      if (!isObject(anon) || !anon.ok || !anon.token) {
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
      if (!isObject(r) || !r.ok || !r.token) return fail(failText(r, "登录失败"));
      epoch++;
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
      if (!isObject(r) || !r.ok) return fail(failText(r, "发送验证码失败"));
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
      if (!isObject(r) || !r.ok || !r.token) return fail(failText(r, "验证码校验失败"));
      epoch++;
      establish(r, text(r.phone) || phone);
      s.pendingPhone = "";
      await loadProfile();
      return { ok: true, status: status() };
    } catch (e) {
      return fail(errText(e));
    }
  }

  async function signOutAccount() {
    epoch++;
    if (s.token) {
      // Tokens are stateless: there is no server session whose end could fail in a way that matters.
      try { await api("POST", "/auth/logout", {}); } catch (_) { /* ignored */ }
    }
    saveToken("");
    forgetIdentity();
    try {
      const anon = await anonymousSignIn();
      if (!isObject(anon) || !anon.ok || !anon.token) {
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
      if (!isObject(r) || !r.ok) return fail(failText(r, "绑定失败"));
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
      else if (isObject(me) && me.ok && me.uid && s.token === sent) s.profile = profileFrom(me);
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
      if (!isObject(r) || !r.ok) return fail(failText(r, "密码修改失败"));
      // The server ends the other sessions and hands this one a new token.
      if (typeof r.token === "string" && r.token) saveToken(r.token);
      await loadProfile();
      return { ok: true, hasPassword: r.hasPassword !== false };
    });
  }

  // ---- points -----------------------------------------------------------------------------

  function numberOr(v, fallback) {
    return typeof v === "number" && Number.isFinite(v) ? v : fallback;
  }

  function getPoints() {
    return connected(async () => {
      const r = await authed("GET", "/points/me");
      if (!isObject(r) || r.ok !== true) return fail(failText(r, "读取失败"));
      return { ok: true, points: numberOr(r.points, 0) };
    });
  }

  function getPointLogs(limit) {
    let n = Math.floor(Number(limit));
    if (!(n > 0)) n = 50;
    n = Math.min(n, 200);
    return connected(async () => {
      const r = await authed("GET", "/points/logs?limit=" + n);
      if (!isObject(r) || r.ok !== true) return fail(failText(r, "读取失败"));
      return { ok: true, logs: Array.isArray(r.logs) ? r.logs : [] };
    });
  }

  function redeemPoints(days) {
    return connected(async () => {
      const r = await authed("POST", "/points/redeem", { days });
      if (!isObject(r) || r.ok !== true) {
        return fail(failText(r, "兑换失败"), { errorCode: isObject(r) ? text(r.error) : "" });
      }
      return { ok: true, points: numberOr(r.points, 0), member: isObject(r.member) ? r.member : null };
    });
  }

  // ---- daily quote ------------------------------------------------------------------------

  /** Stable per device: the server counts the quote quota by it. */
  function deviceId() {
    const stored = (lsGet(KEY_DEVICE) || "").trim();
    if (stored) return stored.slice(0, 64);
    if (!localDeviceId) {
      localDeviceId = "qmd-" + Date.now().toString(36) + "-" + randomBase36(8) + randomBase36(6);
      lsSet(KEY_DEVICE, localDeviceId); // when this fails the id still holds for this run
    }
    return localDeviceId.slice(0, 64);
  }

  function getTodayQuote() {
    return connected(() => api("GET", "/catalog/quote"));
  }

  function randomQuote() {
    return connected(async () => {
      const r = await authed("POST", "/catalog/quote/random", {}, { headers: { "X-Device-Id": deviceId() } });
      return isObject(r) ? r : fail("换句失败");
    });
  }

  // ---- invite code ------------------------------------------------------------------------

  /** FNV-1a, 32 bit, over UTF-16 code units. */
  function fnv1a(str) {
    let h = 0x811c9dc5;
    for (let i = 0; i < str.length; i++) {
      h ^= str.charCodeAt(i);
      h = Math.imul(h, 0x01000193) >>> 0;
    }
    return h >>> 0;
  }
  function fourChars(h) {
    let out = "";
    for (let i = 0; i < 4; i++) {
      out += INVITE_ALPHABET[h % INVITE_ALPHABET.length];
      h = Math.floor(h / INVITE_ALPHABET.length);
    }
    return out;
  }
  /** The same code on every client for the same user id. */
  function inviteCodeFor(id) {
    const seed = (id == null ? "" : String(id)).trim() || "qimu-anonymous";
    return "QIMU-" + fourChars(fnv1a(seed)) + fourChars(fnv1a(seed + "#fern"));
  }

  // ---- image upload -----------------------------------------------------------------------

  async function uploadImage(path, bytes, mime, oldPath) {
    const env = getEnv();
    if (!s.uid || !s.token || !env) return fail(NOT_CONNECTED);
    let url = trimSlashes(env) + path;
    if (oldPath) url += "?old=" + encodeURIComponent(oldPath);
    const sent = s.token;
    let res;
    try {
      res = await request(url, {
        method: "POST",
        headers: { Authorization: "Bearer " + sent, "Content-Type": mime || "application/octet-stream" },
        body: bytes,
      }, UPLOAD_TIMEOUT_MS);
    } catch (_) {
      return fail("无法连接服务端，请检查网络或服务地址");
    }
    if (res.status === 401) {
      expire(sent);
      return fail(EXPIRED);
    }
    let body;
    try {
      body = JSON.parse(res.body);
    } catch (_) {
      return fail("服务端返回了非 JSON 响应（HTTP " + res.status + "）");
    }
    if (!res.ok || !isObject(body) || body.ok !== true || !text(body.path)) {
      return fail(failText(body, "上传失败（HTTP " + res.status + "）"));
    }
    return { ok: true, path: body.path };
  }

  // ---- sync document ----------------------------------------------------------------------

  /** Runs a sync call once the session is (re)established; else answers "disabled". */
  async function whenRevived(fn) {
    try {
      if (!(await revive()) || !s.uid || !s.token) return { ok: false, reason: "disabled" };
      return await fn();
    } catch (e) {
      s.lastError = errText(e);
      return fail(s.lastError);
    }
  }

  /**
   * Uploads the document. `opts.baseUpdatedAt` makes the upload conditional: the server refuses it
   * (HTTP 409, answered as `conflict` with the server's current `updatedAt` when it gives one)
   * unless its document still has that time stamp, 0 meaning that it has none yet.
   * `opts.writeId` is stored with the document, so that an upload whose answer was lost can be
   * recognised in a later pull.
   */
  function push(state, savedAt, opts) {
    return whenRevived(async () => {
      const data = {};
      for (const k of SYNC_FIELDS) {
        if (state && state[k] !== undefined) data[k] = state[k];
      }
      const updatedAt = typeof savedAt === "number" && savedAt > 0 ? savedAt : Date.now();
      const body = { updatedAt, data };
      const o = opts || {};
      if (typeof o.baseUpdatedAt === "number" && Number.isFinite(o.baseUpdatedAt)) body.baseUpdatedAt = o.baseUpdatedAt;
      if (typeof o.writeId === "string" && o.writeId) body.writeId = o.writeId;
      const r = await authed("PUT", "/sync/doc", body);
      if (isObject(r) && r.__status === 409) {
        return fail(failText(r, "云端数据已被其他设备更新"), { conflict: true, updatedAt: r.updatedAt });
      }
      if (!isObject(r) || !r.ok) {
        s.lastError = failText(r, "写入失败");
        return fail(s.lastError);
      }
      s.lastError = "";
      return { ok: true, updatedAt: r.updatedAt };
    });
  }

  function pull() {
    return whenRevived(async () => {
      const r = await authed("GET", "/sync/doc");
      if (!isObject(r) || !r.ok) {
        s.lastError = failText(r, "读取失败");
        return fail(s.lastError);
      }
      s.lastError = "";
      const out = { ok: true, data: r.data === undefined ? null : r.data, updatedAt: r.updatedAt };
      // Which upload produced the document, and the latest uploads before it (newest first).
      if (typeof r.writeId === "string") out.writeId = r.writeId;
      const ids = Array.isArray(r.writeIds) ? r.writeIds.filter((id) => typeof id === "string") : [];
      if (ids.length) out.writeIds = ids;
      return out;
    });
  }

  /** Pull, let `updater` change the document, push it back: other fields are never overwritten blind. */
  function mergePush(updater) {
    return whenRevived(async () => {
      const pulled = await pull();
      if (!pulled.ok) return fail(pulled.error || "云端数据读取失败，已跳过同步以免覆盖其它字段");
      let base = pulled.data;
      if (!isObject(base)) {
        base = {};
        for (const k of SYNC_FIELDS) base[k] = null;
      }
      let next;
      try {
        next = await updater(base);
      } catch (e) {
        return fail(errText(e));
      }
      return push(next || base, Date.now());
    });
  }

  function callFunction(name) {
    return Promise.resolve(fail("自建后端尚未实现该接口：" + name));
  }

  window.QM_CLOUD = {
    DEFAULT_ENV,
    SYNC_FIELDS,
    init,
    isConfigured,
    getEnv,
    setEnv,
    isSameServer,
    disable,
    isDisabled,
    isEnabled,
    status,
    api,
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
    getPoints,
    getPointLogs,
    redeemPoints,
    deviceId,
    getTodayQuote,
    randomQuote,
    inviteCodeFor,
    uploadImage,
    push,
    pull,
    mergePush,
    callFunction,
  };
})();
