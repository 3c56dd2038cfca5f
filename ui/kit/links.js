(function () {
  "use strict";
  // Opening links outside the page: through the host's `open_external` (the system's browser,
  // dialer or mail program), else as a new page of the web view. Only the kinds of link the host
  // accepts are opened at all — a catalogue or a synced record could otherwise hand the fallback
  // a script or file address.

  const SCHEMES = /^(https?:\/\/|tel:|mailto:)/i;
  const WEB = /^https?:\/\/[^\s/?#]+\S*$/i;

  const text = (v) => (typeof v === "string" ? v.trim() : "");

  /** A web address with a host after "http://" or "https://". */
  function isWebUrl(url) {
    return WEB.test(text(url));
  }

  /** The link as the host expects it (scheme in lower case), or "" when it may not be opened. */
  function normalise(url) {
    const u = text(url);
    const m = SCHEMES.exec(u);
    if (!m || u.length === m[0].length && !/^mailto:$/i.test(u)) return "";
    return m[0].toLowerCase() + u.slice(m[0].length);
  }

  /** open(url) → Promise<{ ok, via: "host" | "page", error }>; never throws. */
  async function open(url) {
    const u = normalise(url);
    if (!u) return { ok: false, error: "不支持的链接类型" };
    const host = window.QM_HOST;
    if (host && typeof host.invoke === "function") {
      try {
        await host.invoke("open_external", { url: u });
        return { ok: true, via: "host" };
      } catch (e) {
        console.warn("[links] open_external", e);
      }
    }
    try {
      window.open(u, "_blank", "noopener");
      return { ok: true, via: "page" };
    } catch (e) {
      console.warn("[links] window.open", e);
      return { ok: false, error: "打开失败" };
    }
  }

  window.QM_LINKS = { open, isWebUrl, normalise };
})();
