(function () {
  "use strict";
  // The daily quote: today's sentence, and another one within the device's daily quota.

  const { fail, api, authed, connected } = window.QM_CLOUD_SESSION;
  const LOCAL = window.QM_LOCAL;
  const { isObj } = window.QM_VALUES;
  const KEY_DEVICE = "qimu_device_id";
  let localDeviceId = "";

  function randomBase36(n) {
    const bytes = new Uint8Array(n);
    if (window.crypto && window.crypto.getRandomValues) window.crypto.getRandomValues(bytes);
    else for (let i = 0; i < n; i++) bytes[i] = Math.floor(Math.random() * 256);
    let out = "";
    for (let i = 0; i < n; i++) out += (bytes[i] % 36).toString(36);
    return out;
  }

  /** Stable per device: the server counts the quote quota by it. */
  function deviceId() {
    const stored = (LOCAL.text(KEY_DEVICE) || "").trim();
    if (stored) return stored.slice(0, 64);
    if (!localDeviceId) {
      localDeviceId = "qmd-" + Date.now().toString(36) + "-" + randomBase36(8) + randomBase36(6);
      LOCAL.setText(KEY_DEVICE, localDeviceId, "cloud"); // when this fails the id still holds for this run
    }
    return localDeviceId.slice(0, 64);
  }

  function getTodayQuote() {
    return connected(() => api("GET", "/catalog/quote"));
  }

  function randomQuote() {
    return connected(async () => {
      const r = await authed("POST", "/catalog/quote/random", {}, { headers: { "X-Device-Id": deviceId() } });
      return isObj(r) ? r : fail("换句失败");
    });
  }

  Object.assign(window.QM_CLOUD, {
    deviceId,
    getTodayQuote,
    randomQuote,
  });
})();
