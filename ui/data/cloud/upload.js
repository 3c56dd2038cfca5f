(function () {
  "use strict";
  // Image upload (check-in photos, avatars): the raw bytes, answered with the server-relative path.

  const { s, EXPIRED, NOT_CONNECTED, text, fail, failText, trimSlashes, expire, request } = window.QM_CLOUD_SESSION;
  const { isObj } = window.QM_VALUES;
  const { getEnv } = window.QM_CLOUD;
  const UPLOAD_TIMEOUT_MS = 60000;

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
    if (!res.ok || !isObj(body) || body.ok !== true || !text(body.path)) {
      return fail(failText(body, "上传失败（HTTP " + res.status + "）"));
    }
    return { ok: true, path: body.path };
  }

  Object.assign(window.QM_CLOUD, {
    uploadImage,
  });
})();
