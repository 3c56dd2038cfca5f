(function () {
  "use strict";
  // The invite code of a user id, the same on every client.

  const INVITE_ALPHABET = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

  /** FNV-1a, 32 bit, over UTF-16 code units. */
  function fnv1a(str) {
    let h = 0x811c9dc5;
    for (let i = 0; i < str.length; i++) {
      h ^= str.charCodeAt(i);
      h = Math.imul(h, 0x01000193) >>> 0;
    }
    return h >>> 0;
  }
  function fourChars(h) {
    let out = "";
    for (let i = 0; i < 4; i++) {
      out += INVITE_ALPHABET[h % INVITE_ALPHABET.length];
      h = Math.floor(h / INVITE_ALPHABET.length);
    }
    return out;
  }
  /** The same code on every client for the same user id. */
  function inviteCodeFor(id) {
    const seed = (id == null ? "" : String(id)).trim() || "qimu-anonymous";
    return "QIMU-" + fourChars(fnv1a(seed)) + fourChars(fnv1a(seed + "#fern"));
  }

  Object.assign(window.QM_CLOUD, {
    inviteCodeFor,
  });
})();
