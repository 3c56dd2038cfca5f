// The server's endpoints beyond the session itself, one reader each: catalogue sections, friends
// and invitations, membership, notices, feedback. This is the only caller of QM_CLOUD.api outside
// the cloud session. Every reader answers the server's JSON object, or null when there is no
// service address, no answer, or no object; none throws. What an answer means (a missing `ok`,
// a field of the wrong type) is for the caller's rules; the friend list alone is read here, once.
(function () {
  "use strict";

  const { isObj } = window.QM_VALUES;
  const query = encodeURIComponent;

  function configured() {
    const cloud = window.QM_CLOUD;
    try {
      return !!(cloud && typeof cloud.api === "function" && cloud.isConfigured());
    } catch (_) {
      return false;
    }
  }

  async function call(method, path, body, opts) {
    if (!configured()) return null;
    try {
      const answer = await window.QM_CLOUD.api(method, path, body, opts);
      return isObj(answer) ? answer : null;
    } catch (e) {
      console.warn("[endpoints] " + method + " " + path + " failed:", (e && e.message) || e);
      return null;
    }
  }

  const get = (path, opts) => call("GET", path, undefined, opts);
  const post = (path, body) => call("POST", path, body || {});

  /** A catalogue section: "support", "legal", "fonts", "invite", "membership", "points-config". */
  const catalog = (section) => get("/catalog/" + section);

  window.QM_ENDPOINTS = {
    configured,
    catalog,
    /** The brand's logo, asked without a token (the login dialog shows it before any sign-in). */
    branding: () => get("/catalog/branding", { token: null }),
    versions: (platform) => get("/catalog/version?platform=" + query(platform)),
    grades: () => get("/catalog/grade-levels"),
    checkinIcons: () => get("/catalog/checkin-icons"),

    /** The friend list, read defensively: { ok, friends, total }. */
    friends: async () => window.QM_INVITE.friendsOf(await get("/invite/friends")),
    invitePreview: (code) => get("/invite/preview?code=" + query(code)),
    /** The owner of a phone number or an account id: `by` is "phone" or the id's kind. */
    inviteResolve: (by, value) => get("/invite/resolve?" + by + "=" + query(value)),
    bindInvite: (code) => post("/invite/bind", { code }),
    claimInvite: (code) => post("/invite/claim", { code }),
    setRemark: (uid, remark) => post("/invite/remark", { uid, remark }),
    /** The product site for invite links, "" when the server has none. */
    siteUrl: async () => window.QM_INVITE.siteUrlOf(await catalog("support")),
    /** The invitation campaign: { enabled, inviterDays, newUserDays }. */
    campaign: async () => window.QM_INVITE.campaignOf(await catalog("invite")),

    member: () => get("/member/me"),
    notices: () => get("/notify/list"),
    sendFeedback: (request) => post("/feedback/submit", request),
  };
})();
