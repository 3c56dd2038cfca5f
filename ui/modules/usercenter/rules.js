(function () {
  "use strict";
  // The user center's rules, apart from any drawing: the tabs, what the account rows show, the
  // phone and password checks, editing the dock's module list, where a dragged row lands, and the
  // catalogue texts (FAQ, legal paragraphs, support contacts) made safe whatever the server sends.

  const TABS = Object.freeze([
    { key: "myinfo", label: "我的信息" },
    { key: "general", label: "基本信息" },
    { key: "modules", label: "模块设置" },
    { key: "shortcuts", label: "快捷键" },
    { key: "theme", label: "主题设置" },
    { key: "widgets", label: "桌面小组件" },
    { key: "about", label: "关于我们" },
  ]);

  /** What "模块设置" may put on the dock, under the names it shows there: the dock's catalogue. */
  function dockModules() {
    return window.QM_REGISTRY.dock().map((m) => ({ id: m.id, name: m.settingsName, icon: m.icon }));
  }

  const BUILTIN_FAQ = Object.freeze([
    { q: "数据会丢吗？", a: "每次改动都会立刻存到本机，登录后自动同步到云端；换设备用同一账号登录即可恢复。" },
    { q: "断网还能用吗？", a: "能。断网时的改动先存在本机，联网后自动补传到云端，不需要手动点同步。" },
    { q: "忘了密码怎么办？", a: "在登录页走「忘记密码」，用手机验证码就能重设；也可以只用验证码登录。" },
  ]);

  const PHONE_RE = /^1[3-9]\d{9}$/;
  const CODE_RE = /^\d{6}$/;
  const NICK_MAX = 20;
  const PASSWORD_MIN = 6;
  const PASSWORD_MAX = 64;
  const DRAG_THRESHOLD = 4;

  const text = (v) => (typeof v === "string" ? v.trim() : typeof v === "number" && isFinite(v) ? String(v) : "");

  // ---- account rows ---------------------------------------------------------------------------

  /** Only the digits of what was typed or pasted, at most `max` of them. */
  function digits(value, max) {
    return String(value === null || value === undefined ? "" : value).replace(/\D+/g, "").slice(0, max);
  }

  const isPhone = (v) => PHONE_RE.test(String(v));
  const isCode = (v) => CODE_RE.test(String(v));

  /** "用户名:" — the nickname, else whether an account is signed in. */
  function userName(mine, signedIn) {
    return text(mine && mine.nickname) || (signedIn ? "已登录" : "未登录");
  }

  /** "账号ID:" — the synced short id, else the number derived from the uid, else "—". */
  function accountId(mine, profile) {
    const uid = text(profile && profile.uid);
    const id = text(mine && mine.shortId) || (uid ? window.QM_UI.numericShortId(uid) : "");
    return { text: id || "—", title: uid };
  }

  /** "手机号:" — the profile's number masked, else the synced masked one; `known` decides 绑定/更换. */
  function phoneLine(profile, mine) {
    const shown = window.QM_UI.maskPhone(text(profile && profile.phone)) || text(mine && mine.phoneMasked);
    return { text: shown || "未绑定", known: !!shown };
  }

  /** The first problem of the password form, or "". */
  function passwordError({ needsCurrent, current, next, confirm }) {
    if (needsCurrent && !String(current || "")) return "请输入当前密码";
    if (String(next || "").length < PASSWORD_MIN) return "新密码长度不少于 6 位";
    if (String(next) !== String(confirm || "")) return "两次输入的新密码不一致";
    return "";
  }

  // ---- dock -----------------------------------------------------------------------------------

  /** → { ok, ids, error }: the last module stays. */
  function removeFromDock(ids, id) {
    const list = ids.slice();
    const i = list.indexOf(id);
    if (i < 0) return { ok: false, ids: list, error: "" };
    if (list.length <= 1) return { ok: false, ids: list, error: "至少要留一个模块在 Dock 上" };
    list.splice(i, 1);
    return { ok: true, ids: list };
  }

  function addToDock(ids, id) {
    const known = dockModules().some((m) => m.id === id);
    if (!known || ids.includes(id)) return { ok: false, ids: ids.slice() };
    return { ok: true, ids: [...ids, id] };
  }

  /** The order with `id` moved before (or after) `target`; the same order when nothing moves. */
  function moveInDock(ids, id, target, after) {
    if (id === target || !ids.includes(id) || !ids.includes(target)) return ids.slice();
    const rest = ids.filter((x) => x !== id);
    const at = rest.indexOf(target) + (after ? 1 : 0);
    rest.splice(at, 0, id);
    return rest;
  }

  const dragStarted = (dy) => Math.abs(dy) >= DRAG_THRESHOLD;

  /** The row under the pointer and its half: rows = [{ id, top, bottom }] in screen order. */
  function dropAt(rows, y) {
    if (!rows.length) return null;
    // Above a row's bottom edge (inside it or in the gap above it), else the last row.
    const hit = rows.find((r) => y < r.bottom) || rows[rows.length - 1];
    return { id: hit.id, after: y >= (hit.top + hit.bottom) / 2 };
  }

  // ---- catalogue texts ------------------------------------------------------------------------

  /** Questions of the legal catalogue (trimmed, without question dropped), else the built-in three. */
  function faqItems(legal) {
    const list = legal && Array.isArray(legal.faq) ? legal.faq : [];
    const items = list
      .filter((f) => f && typeof f === "object")
      .map((f) => ({ q: text(f.q), a: text(f.a) }))
      .filter((f) => f.q);
    return items.length ? items : BUILTIN_FAQ.map((f) => ({ ...f }));
  }

  function paragraphs(body) {
    return text(body).split(/\r\n|\r|\n/).map((p) => p.trim()).filter(Boolean);
  }

  const SUPPORT_FIELDS = ["siteUrl", "phone", "qq", "workTime", "qrImage", "termsUrl", "privacyUrl"];

  /** The support catalogue as text fields, or null when the answer carries none. */
  function supportOf(answer) {
    const s = answer && answer.ok === true && answer.support;
    if (!s || typeof s !== "object" || Array.isArray(s)) return null;
    const out = {};
    for (const k of SUPPORT_FIELDS) out[k] = text(s[k]);
    return out;
  }

  /** Contact rows, each only when its value is there. */
  function contactRows(support) {
    if (!support) return [];
    return [
      { kind: "site", label: "官网", value: support.siteUrl },
      { kind: "phone", label: "电话", value: support.phone },
      { kind: "qq", label: "客服QQ", value: support.qq },
      { kind: "time", label: "工作时间", value: support.workTime },
    ].filter((r) => r.value);
  }

  const telLink = (phone) => "tel:" + text(phone).replace(/\s+/g, "");

  window.QM_UC_RULES = {
    TABS, dockModules, BUILTIN_FAQ, NICK_MAX, PASSWORD_MAX, DRAG_THRESHOLD,
    digits, isPhone, isCode, userName, accountId, phoneLine, passwordError,
    removeFromDock, addToDock, moveInDock, dragStarted, dropAt,
    faqItems, paragraphs, supportOf, contactRows, telLink,
  };
})();
