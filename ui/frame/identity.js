(function () {
  "use strict";
  // Changes of identity that give up the local data (another server, signing out) never drop
  // changes silently: what is unsynced goes to the current server first, and when it cannot, the
  // user decides, told how many records would be lost. Saving the server already in use keeps the
  // local data and merges it with the account's again.

  const WAIT_MS = 100;
  const WAIT_LIMIT_MS = 60000;

  const QUESTIONS = {
    env: {
      title: "切换服务器前还有改动没同步",
      action: "切换服务器后",
      okLabel: "仍然切换",
    },
    logout: {
      title: "退出登录前还有改动没同步",
      action: "退出登录后",
      okLabel: "仍然退出",
    },
  };

  // The store's reasons in words a user can act on; the session's own messages pass as they are.
  const REASONS = {
    "no-base": "读不到云端数据",
    "rebase-failed": "读不到云端数据",
    disabled: "云同步已关闭",
    unavailable: "云同步不可用",
    busy: "同步一直没有结束",
  };

  const store = () => window.QM_STORE;
  const toast = (text) => window.QM_UI && QM_UI.toast(text);

  function unsynced() {
    const s = store();
    return s && typeof s.unsyncedCount === "function" ? s.unsyncedCount() : 0;
  }

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  /** Pushes now; an attempt already running is waited for and followed by one of our own. */
  async function pushNow() {
    const s = store();
    for (let waited = 0; waited < WAIT_LIMIT_MS; waited += WAIT_MS) {
      const r = await s.flush();
      if (r.reason !== "busy") return r;
      await sleep(WAIT_MS);
    }
    return { ok: false, reason: "busy" };
  }

  /**
   * Makes the local data safe to give up for `reason` ("env" or "logout"): answers true when
   * nothing unsynced is left or the user chose to discard it, false when the user kept it.
   */
  async function release(reason) {
    if (!unsynced()) return true;
    toast("正在把本机改动同步到当前服务端…");
    const r = await pushNow();
    const left = unsynced();
    if (!left) return true;
    console.warn("[identity] unsynced changes before " + reason + ":", r.reason);
    const q = QUESTIONS[reason] || QUESTIONS.env;
    return QM_UI.confirm({
      title: q.title,
      body: `有 ${left} 条记录的改动没能同步到当前服务端（${REASONS[r.reason] || r.reason || "同步失败"}）。` +
        `${q.action}，这些改动会从本机清除，无法找回。\n想保留它们，请取消，等能连上服务端后再试。`,
      okLabel: q.okLabel,
      cancelLabel: "取消",
      danger: true,
    });
  }

  async function afterChange(reason, opts) {
    const shell = window.QM_SHELL;
    if (shell && typeof shell.afterAuthChange === "function") await shell.afterAuthChange(reason, opts);
  }

  /**
   * Points the application at `address` (already checked to be complete; the local data already
   * released when it is another server) and reconnects. → { ok, enabled }
   */
  async function switchServer(address) {
    const cloud = window.QM_CLOUD;
    const sameServer = cloud.isSameServer(address);
    cloud.setEnv(address);
    try {
      await cloud.init();
    } catch (e) {
      console.warn("[identity] init", e);
    }
    await afterChange("env", { sameServer });
    return { ok: true, enabled: cloud.isEnabled() };
  }

  /** release and switchServer in one: → { ok, cancelled, enabled } */
  async function changeServer(address) {
    if (!window.QM_CLOUD.isSameServer(address) && !(await release("env"))) return { ok: false, cancelled: true };
    return switchServer(address);
  }

  /** Signs out of the account (to a new anonymous identity) once the local data is released. */
  async function signOut() {
    if (!(await release("logout"))) return { ok: false, cancelled: true };
    let r;
    try {
      r = await window.QM_CLOUD.signOutAccount();
    } catch (e) {
      r = { ok: false, error: (e && e.message) || String(e) };
    }
    // Signed out or not, the local data was released and is replaced now.
    await afterChange("logout");
    return r;
  }

  window.QM_IDENTITY = { release, switchServer, changeServer, signOut };
})();
