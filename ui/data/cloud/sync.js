(function () {
  "use strict";
  // The sync document: upload, download, and pull-change-push for one-off writers.

  const { s, fail, failText, errText, revive, authed } = window.QM_CLOUD_SESSION;
  const { isObj } = window.QM_VALUES;
  // The sync document's fields in contract order; a push carries these and nothing else.
  const SYNC_FIELDS = window.QM_FIELDS.NAMES;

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
      if (isObj(r) && r.__status === 409) {
        return fail(failText(r, "云端数据已被其他设备更新"), { conflict: true, updatedAt: r.updatedAt });
      }
      if (!isObj(r) || !r.ok) {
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
      if (!isObj(r) || !r.ok) {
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
      if (!isObj(base)) {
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

  Object.assign(window.QM_CLOUD, {
    SYNC_FIELDS,
    push,
    pull,
    mergePush,
    callFunction,
  });
})();
