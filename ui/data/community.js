// Reads of the community endpoints (friends, invitations, membership, notices) that several views
// share. Each answers the server's JSON object, or null when there is no session address, no
// answer, or no object; never throws. Views decide what an answer without `ok` means.
(function () {
  "use strict";

  const { isObj } = window.QM_VALUES;

  function configured() {
    const cloud = window.QM_CLOUD;
    try {
      return !!(cloud && typeof cloud.api === "function" && cloud.isConfigured());
    } catch (_) {
      return false;
    }
  }

  async function call(method, path, body) {
    if (!configured()) return null;
    try {
      const answer = await window.QM_CLOUD.api(method, path, body);
      return isObj(answer) ? answer : null;
    } catch (e) {
      console.warn("[community] " + method + " " + path + " failed:", (e && e.message) || e);
      return null;
    }
  }

  const get = (path) => call("GET", path);
  const post = (path, body) => call("POST", path, body || {});

  /** The friend list, read defensively: { ok, friends, total }. */
  async function friends() {
    return window.QM_INVITE.friendsOf(await get("/invite/friends"));
  }

  /** The product site for invite links, "" when the server has none. */
  async function siteUrl() {
    return window.QM_INVITE.siteUrlOf(await get("/catalog/support"));
  }

  /** The invitation campaign: { enabled, inviterDays, newUserDays }. */
  async function campaign() {
    return window.QM_INVITE.campaignOf(await get("/catalog/invite"));
  }

  window.QM_COMMUNITY = { configured, get, post, friends, siteUrl, campaign };
})();
