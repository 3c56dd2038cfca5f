(function () {
  "use strict";
  // How an account is shown: the masked phone number and the numeric short id.

  function maskPhone(raw) {
    const s = raw === null || raw === undefined ? "" : String(raw).trim();
    if (s.length < 8) return s;
    return s.slice(0, 3) + "****" + s.slice(-4);
  }

  // FNV-1a over UTF-16 code units; the mobile client computes the same number.
  function numericShortId(uid) {
    const s = uid === null || uid === undefined ? "" : String(uid).trim();
    if (!s) return "";
    let hash = 0x811c9dc5;
    for (let i = 0; i < s.length; i++) {
      hash ^= s.charCodeAt(i);
      hash = Math.imul(hash, 0x01000193) >>> 0;
    }
    return String((hash % 90000000) + 10000000);
  }

  Object.assign(window.QM_UI, {
    maskPhone, numericShortId,
  });
})();
