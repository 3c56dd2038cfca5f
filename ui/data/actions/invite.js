(function () {
  "use strict";
  // The user's invite code, kept in the synced `invite` record and claimed on the server.

  const { commit, str, isNum, store } = window.QM_ACTIONS_BASE;
  const { isObj } = window.QM_VALUES;

  function ensureInviteCode() {
    const cloud = window.QM_CLOUD;
    if (!cloud || typeof cloud.inviteCodeFor !== "function") return "";
    let code;
    try {
      const status = typeof cloud.status === "function" ? cloud.status() : null;
      const id = str(status && status.uid).trim();
      if (!id) return "";
      code = cloud.inviteCodeFor(id);
    } catch (e) {
      console.warn("[actions] invite code not computed", e);
      return "";
    }
    const raw = store().field("invite");
    const inv = isObj(raw) ? raw : {};
    const stored = {
      code: typeof inv.code === "string" ? inv.code : "",
      count: isNum(inv.count) ? inv.count : 0,
      days: isNum(inv.days) ? inv.days : 0,
    };
    if (stored.code !== code) commit({ invite: { ...stored, code } });
    window.QM_ENDPOINTS.claimInvite(code); // not waited for: the server counts the invitation later
    return code;
  }

  Object.assign(window.QM_ACTIONS, {
    ensureInviteCode,
  });
})();
