/* Rules of invitations and friends, shared by the invite page, the friends page and the project
 * sharing dialog: what the user typed to find someone (phone number, account number, invite code
 * or link), the user's own code and link, the friend list as the server answers it (read
 * defensively: other servers and older versions send other types), the names shown for friends
 * and owners, the campaign texts and the answers of bind and remark. No DOM, no requests. */
(function () {
  "use strict";

  const PHONE = /^1[3-9]\d{9}$/;
  const ACCOUNT_NUMBER = /^[1-9]\d{7}$/;
  const REMARK_MAX = 20;
  const ADD_MAX = 200;

  const { isObj } = window.QM_VALUES;
  /** Text of a value the server sent: strings as they are, finite numbers as digits, else "". */
  const str = (v) => (typeof v === "string" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : "");
  const num = (v) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  const first = (...values) => values.map((v) => str(v).trim()).find((v) => v) || "";

  // ---- what the user typed ----

  /** A code from pasted text: a link's `ref` parameter, else a link's last path segment, else the
   * text itself; URL-decoded when possible, trimmed, upper case. The server judges the format. */
  function readCode(text) {
    const t = str(text).trim();
    if (!t) return "";
    let code;
    const ref = /[?&]ref=([^&#\s]*)/.exec(t);
    if (ref) {
      code = ref[1];
    } else if (t.includes("://") || t.startsWith("/")) {
      // Older links carried the code as the last path segment.
      const parts = t.split("#")[0].split("?")[0].split("/").filter(Boolean);
      code = parts.length ? parts[parts.length - 1] : "";
    } else {
      code = t;
    }
    try {
      code = decodeURIComponent(code);
    } catch (_) {
      // kept as it is
    }
    return code.trim().toUpperCase();
  }

  /** { kind: "phone" | "shortId" | "code", value }; value "" when nothing usable was typed. */
  function classify(input) {
    const t = str(input).trim();
    if (PHONE.test(t)) return { kind: "phone", value: t };
    if (ACCOUNT_NUMBER.test(t)) return { kind: "shortId", value: t };
    return { kind: "code", value: readCode(t) };
  }

  // ---- own code and link ----

  /** The synced code, else the one derived from the user id, else "". */
  function ownCode(invite, uid, codeFor) {
    const synced = isObj(invite) ? str(invite.code).trim() : "";
    if (synced) return synced;
    const id = str(uid).trim();
    return id && typeof codeFor === "function" ? codeFor(id) : "";
  }

  /** The site address without trailing slashes + "/?ref=" + code; "" without a site or code. */
  function inviteLink(site, code) {
    const base = str(site).trim().replace(/\/+$/, "");
    return base && code ? base + "/?ref=" + encodeURIComponent(code) : "";
  }

  /** The synced count of invited users, shown only when the server's list cannot be had. */
  function syncedCount(invite) {
    const n = isObj(invite) ? num(invite.count) : 0;
    return n > 0 ? Math.floor(n) : 0;
  }

  // ---- server answers ----

  function friend(f) {
    return {
      uid: str(f.uid), remark: str(f.remark), nickname: str(f.nickname), username: str(f.username),
      name: str(f.name), phoneMasked: str(f.phoneMasked), shortId: str(f.shortId), avatar: str(f.avatar),
      at: num(f.at), days: num(f.days),
    };
  }

  /** `GET /invite/friends` → { ok, friends, total }; ok false for anything but a list. */
  function friendsOf(answer) {
    if (!isObj(answer) || answer.ok !== true || !Array.isArray(answer.friends)) return { ok: false, friends: [], total: 0 };
    const friends = answer.friends.filter(isObj).map(friend);
    const total = typeof answer.total === "number" && Number.isFinite(answer.total) && answer.total >= 0
      ? Math.floor(answer.total) : friends.length;
    return { ok: true, friends, total };
  }

  /** `GET /catalog/invite` → the campaign; numbers 0 when missing, enabled only when true. */
  function campaignOf(answer) {
    const c = isObj(answer) && answer.ok === true && isObj(answer.invite) ? answer.invite : {};
    return { enabled: c.enabled === true, inviterDays: Math.max(0, num(c.inviterDays)), newUserDays: Math.max(0, num(c.newUserDays)) };
  }

  /** `GET /catalog/support` → the product site, "" when none. Only web addresses are used. */
  function siteUrlOf(answer) {
    const s = isObj(answer) && answer.ok === true && isObj(answer.support) ? str(answer.support.siteUrl).trim() : "";
    return /^https?:\/\/\S+$/i.test(s) ? s : "";
  }

  /** The owner of a resolve or preview answer, or null. */
  function ownerOf(answer) {
    return isObj(answer) && isObj(answer.owner) ? {
      uid: str(answer.owner.uid), nickname: str(answer.owner.nickname),
      username: str(answer.owner.username), phoneMasked: str(answer.owner.phoneMasked),
    } : null;
  }

  // ---- names ----

  /** Friends page: remark, nickname, user name, masked phone, "好友". */
  const cardName = (f) => first(f.remark, f.nickname, f.username, f.phoneMasked) || "好友";
  /** Sharing dialog: remark, user name, name, masked phone, "好友". */
  const shareName = (f) => first(f.remark, f.username, f.name, f.phoneMasked) || "好友";
  /** Sharing dialog's second line: the masked phone, else the user id. */
  const shareLine = (f) => first(f.phoneMasked, f.uid);
  /** Invitation records: the name, "好友". */
  const recordName = (f) => first(f.name) || "好友";
  /** The person a code belongs to, in the add confirmation. */
  const ownerName = (o) => first(o.nickname, o.username, o.phoneMasked) || "对方";

  /** "账号ID: " + the account number (given, else derived from the user id), "--" without either. */
  function accountLine(f, shortIdOf) {
    const n = first(f.shortId) || (str(f.uid).trim() && typeof shortIdOf === "function" ? shortIdOf(f.uid) : "");
    return "账号ID: " + (n || "--");
  }

  /** Search: the trimmed keyword, case-insensitive, in any of the friend's names or its id. */
  function matches(f, keyword) {
    const k = str(keyword).trim().toLowerCase();
    if (!k) return true;
    return [f.remark, f.nickname, f.username, f.name, f.phoneMasked, f.uid].some((v) => str(v).toLowerCase().includes(k));
  }

  /** Invitation record line: the day and the days earned, joined by " · ". */
  function recordLine(f, fmtDate) {
    const parts = [];
    if (f.at > 0) parts.push(fmtDate(new Date(f.at)));
    if (f.days > 0) parts.push("+" + f.days + " 天");
    return parts.join(" · ");
  }

  // ---- campaign texts ----

  /** The lines added to the first rule while the campaign gives days. */
  function ruleLines(c) {
    if (!c.enabled) return [];
    const out = [];
    if (c.inviterDays > 0) out.push("你可获得 " + c.inviterDays + " 天会员");
    if (c.newUserDays > 0) out.push("好友获得 " + c.newUserDays + " 天会员");
    return out;
  }

  /** The share sheet's promotion line, "" when the campaign gives nothing. */
  function promoLine(c) {
    const a = c.inviterDays;
    const b = c.newUserDays;
    if (!c.enabled || (a <= 0 && b <= 0)) return "";
    let head;
    if (a > 0 && b > 0) head = a === b ? "邀请新用户注册，双方各得 " + a : "邀请新用户注册，你得 " + a + " 天、好友得 " + b;
    else if (a > 0) head = "邀请新用户注册，你得 " + a;
    else head = "邀请新用户注册，好友得 " + b;
    return head + " 天" + "高级会员！";
  }

  // ---- adding and remarks ----

  const BIND_REASONS = {
    SELF: "不能添加自己为好友",
    CODE_NOT_OWNED: "这个邀请码还没人认领",
    EXISTS: "你们已经是好友了",
  };

  /** `POST /invite/bind` → { bound, toast }. */
  function bindOutcome(answer) {
    if (!isObj(answer) || answer.ok !== true) return { bound: false, toast: "添加失败，稍后再试" };
    if (answer.bound === true) {
      const days = isObj(answer.reward) ? num(answer.reward.inviterDays) : 0;
      return { bound: true, toast: days > 0 ? "已添加好友，你获得 " + days + " 天会员" : "已添加好友" };
    }
    return { bound: false, toast: BIND_REASONS[str(answer.reason)] || "这次没能添加成功" };
  }

  /** The remark as saved: trimmed and cut to 20 characters. */
  const remarkValue = (text) => Array.from(str(text).trim()).slice(0, REMARK_MAX).join("");

  /** A server message is passed on when it reads as a sentence (a space or a Chinese character). */
  function sentence(message, fallback) {
    const m = str(message).trim();
    return m && /[\s\u3400-\u9fff]/.test(m) ? m : fallback;
  }

  window.QM_INVITE = {
    REMARK_MAX, ADD_MAX,
    readCode, classify, ownCode, inviteLink, syncedCount,
    friendsOf, campaignOf, siteUrlOf, ownerOf,
    cardName, shareName, shareLine, recordName, ownerName, accountLine, matches, recordLine,
    ruleLines, promoLine, bindOutcome, remarkValue, sentence,
  };
})();
