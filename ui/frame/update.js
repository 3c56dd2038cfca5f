(function () {
  "use strict";
  // The update check. The application does not update itself: it asks the server's version
  // catalogue whether a newer build exists for this platform and, when there is one, offers to
  // open the download address in the system's browser. Runs silently once after start (at most
  // every 30 minutes) and on demand from the user center.

  const IGNORED_KEY = "qimu_update_ignored";
  const CHECKED_KEY = "qimu_update_checked";
  const THROTTLE_MS = 30 * 60 * 1000;

  let current = ""; // the application's version, once known
  let pending = null; // the running version request, shared by concurrent callers
  const prompted = new Set(); // versions shown by the silent check in this process

  const U = () => window.QM_UI;
  const text = (v) => (typeof v === "string" ? v.trim() : "");

  const LOCAL = window.QM_LOCAL;

  function withV(v) {
    const t = text(v);
    if (!t) return "";
    return /^v/i.test(t) ? t : "v" + t;
  }

  // ---- versions -------------------------------------------------------------------------------

  function metaVersion() {
    const meta = document.querySelector('meta[name="app-version"]');
    return withV(meta && meta.getAttribute("content"));
  }

  /** The current version if known, else the page's built-in one, else "". */
  function version() {
    return current || metaVersion();
  }

  function getVersion() {
    if (current) return Promise.resolve(current);
    if (pending) return pending;
    pending = (async () => {
      let shell = "";
      const app = window.QM_HOST && window.QM_HOST.app;
      if (app && typeof app.getVersion === "function") {
        try {
          shell = withV(await app.getVersion());
        } catch (e) {
          console.warn("[update] shell version", e);
        }
      }
      // Unknown counts as very old: the user is offered any update rather than told all is well.
      current = shell || metaVersion() || "v0.0.0";
      pending = null;
      return current;
    })();
    return pending;
  }

  /** Up to four leading dot-separated numbers; missing ones are 0. */
  function parts(v) {
    const m = /^(\d+)(?:\.(\d+))?(?:\.(\d+))?(?:\.(\d+))?/.exec(text(v).replace(/^v/i, ""));
    return m ? m.slice(1).map((n) => Number(n || 0)) : [0, 0, 0, 0];
  }

  /** Negative, 0 or positive as version a is older than, equal to or newer than b. */
  function compare(a, b) {
    const pa = parts(a);
    const pb = parts(b);
    for (let i = 0; i < 4; i++) if (pa[i] !== pb[i]) return pa[i] - pb[i];
    return 0;
  }

  function latestOf(answer) {
    return answer && answer.latest && typeof answer.latest === "object" ? answer.latest : null;
  }

  function hasNewer(answer) {
    const latest = latestOf(answer);
    if (!latest || !text(latest.version)) return false;
    return compare(latest.version, current || metaVersion() || "v0.0.0") > 0;
  }

  /** The download address when it is a web address; "" when missing or of another kind. */
  function downloadOf(answer) {
    const url = text(answer && answer.downloadUrl);
    return url && window.QM_LINKS && window.QM_LINKS.isWebUrl(url) ? url : "";
  }

  // ---- the catalogue --------------------------------------------------------------------------

  function platform() {
    const ua = String((window.navigator && window.navigator.userAgent) || "");
    if (/mac/i.test(ua)) return "macos";
    if (/Win/.test(ua)) return "windows";
    if (/linux|x11/i.test(ua)) return "linux";
    return "desktop";
  }

  /** The catalogue's answer when usable, else null; never throws. */
  async function fetchLatest() {
    const answer = await window.QM_ENDPOINTS.versions(platform());
    return answer && answer.ok === true && latestOf(answer) ? answer : null;
  }

  function lastCheck(now) {
    const n = Number(LOCAL.text(CHECKED_KEY));
    // A time after now (the clock was set back) would hold the check off for as long.
    return Number.isFinite(n) && n > 0 && n <= now ? n : 0;
  }

  function shouldPrompt(answer) {
    if (!hasNewer(answer) || !downloadOf(answer)) return false;
    return answer.forceUpdate === true || text(latestOf(answer).version) !== LOCAL.text(IGNORED_KEY);
  }

  async function checkSilently() {
    const now = Date.now();
    if (now - lastCheck(now) < THROTTLE_MS) return;
    await getVersion();
    const answer = await fetchLatest();
    LOCAL.setText(CHECKED_KEY, String(now), "update");
    if (!answer || !shouldPrompt(answer)) return;
    const v = text(latestOf(answer).version);
    if (prompted.has(v)) return;
    prompted.add(v);
    showDialog(answer);
  }

  async function check() {
    await getVersion();
    const answer = await fetchLatest();
    if (!answer) {
      U().toast("暂时无法检查更新，请稍后再试");
      return;
    }
    if (hasNewer(answer)) showDialog(answer);
    else U().toast("当前已是最新版本 (" + current + ")");
  }

  // ---- the dialog -----------------------------------------------------------------------------

  function notesOf(latest) {
    return text(latest.notes).split(/[\r\n]+/).map((p) => p.trim()).filter(Boolean);
  }

  function showDialog(answer) {
    const { html } = U();
    const latest = latestOf(answer);
    const force = answer.forceUpdate === true;
    const build = text(latest.build);
    const bodyHtml = html`<div class="upd">
      <p class="upd-version">${text(latest.version)}${build ? html` · ${build}` : ""}</p>
      <p class="upd-current">当前版本：${current || version()}</p>
      ${notesOf(latest).map((p) => html`<p class="upd-note">${p}</p>`)}
      <div class="upd-actions">
        ${force ? "" : html`<button type="button" class="btn" data-upd="later">稍后再说</button>`}
        <button type="button" class="btn btn-primary" data-upd="now">立即更新</button>
      </div></div>`;
    U().openModal({
      title: "发现新版本",
      width: "420px",
      hideFoot: true,
      cls: "upd-dialog",
      bodyHtml,
      onReady(node, close) {
        node.addEventListener("click", (e) => {
          const b = e.target.closest && e.target.closest("[data-upd]");
          if (!b) return;
          if (b.dataset.upd === "later") {
            LOCAL.setText(IGNORED_KEY, text(latest.version), "update");
            close();
            return;
          }
          close();
          openDownload(answer);
        });
      },
    });
  }

  function openDownload(answer) {
    const url = downloadOf(answer);
    if (url) {
      window.QM_LINKS.open(url);
      return;
    }
    // A catalogue entry with another kind of address is never opened.
    if (text(answer.downloadUrl)) U().toast("下载地址无效，请到官网下载新版本");
  }

  window.QM_UPDATE = { check, checkSilently, getVersion, version, hasNewer, compare, platform };
})();
