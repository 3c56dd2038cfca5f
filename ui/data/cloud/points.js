(function () {
  "use strict";
  // The points balance, its log and redeeming points for membership days (kept by the server, not synced).

  const { text, fail, failText, authed, connected } = window.QM_CLOUD_SESSION;
  const { isObj } = window.QM_VALUES;

  function numberOr(v, fallback) {
    return typeof v === "number" && Number.isFinite(v) ? v : fallback;
  }

  function getPoints() {
    return connected(async () => {
      const r = await authed("GET", "/points/me");
      if (!isObj(r) || r.ok !== true) return fail(failText(r, "读取失败"));
      return { ok: true, points: numberOr(r.points, 0) };
    });
  }

  function getPointLogs(limit) {
    let n = Math.floor(Number(limit));
    if (!(n > 0)) n = 50;
    n = Math.min(n, 200);
    return connected(async () => {
      const r = await authed("GET", "/points/logs?limit=" + n);
      if (!isObj(r) || r.ok !== true) return fail(failText(r, "读取失败"));
      return { ok: true, logs: Array.isArray(r.logs) ? r.logs : [] };
    });
  }

  function redeemPoints(days) {
    return connected(async () => {
      const r = await authed("POST", "/points/redeem", { days });
      if (!isObj(r) || r.ok !== true) {
        return fail(failText(r, "兑换失败"), { errorCode: isObj(r) ? text(r.error) : "" });
      }
      return { ok: true, points: numberOr(r.points, 0), member: isObj(r.member) ? r.member : null };
    });
  }

  Object.assign(window.QM_CLOUD, {
    getPoints,
    getPointLogs,
    redeemPoints,
  });
})();
