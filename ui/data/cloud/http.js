(function () {
  "use strict";
  // The requests: JSON in and out with the bearer token, a limit on silence, and the ways a request
  // ends that every caller tells apart (no answer, not JSON, an expired session, not connected).

  const { s, EXPIRED, NOT_CONNECTED, log, fail, errText, is401, trimSlashes, expire } = window.QM_CLOUD_SESSION;
  const { isObj } = window.QM_VALUES;
  const { getEnv } = window.QM_CLOUD;
  // A request that never answers would otherwise hold the store's single push slot forever. The
  // limit is on silence, not on length: it starts again whenever part of the answer arrives.
  // While the request's own body is still going out nothing can be observed (fetch reports no
  // upload progress), so that phase is allowed the body's size at a slow link's rate on top.
  const REQUEST_TIMEOUT_MS = 30000;
  const SLOW_LINK_BYTES_PER_MS = 16; // 16 KB/s
  const SYNC_OFF = "云同步已关闭";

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
    if (isObj(body)) body.__status = res.status;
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

  Object.assign(window.QM_CLOUD_SESSION, { request, api, authed, connected });
  Object.assign(window.QM_CLOUD, {
    api,
  });
})();
