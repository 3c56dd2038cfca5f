/* Rules of the member center: the membership status, the points configuration and the plan
 * catalogue as the server answers them (read defensively: a field of the wrong type keeps its
 * default), the plans shown, prices, status texts, history labels and the exchange checks. */
(function () {
  "use strict";

  const { isObj } = window.QM_VALUES;
  const num = (v) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  const str = (v) => (typeof v === "string" ? v : "");

  const PLANS = Object.freeze([
    { key: "pro", name: "Pro 月度", sub: "1 个月有效期", price: 18, unit: "/月", badge: "" },
    { key: "yearly", name: "年度会员", sub: "12 个月 · 平均 ¥15.7/月", price: 188, unit: "/年", badge: "推荐" },
    { key: "lifetime", name: "终身会员", sub: "永久有效 · 一次付费终身享用", price: 888, unit: "一次性", badge: "超划算" },
  ]);

  const PRIVILEGES = Object.freeze([
    ["多端云同步", "基础设备", "全部设备", "全部设备", "全部设备"],
    ["四象限与日历看板", "基础限制", "无限制", "无限制", "无限制"],
    ["番茄钟深度数据分析", "近 7 天", "近 1 年", "永久保存", "永久保存"],
    ["桌面端悬浮球与全局热键", "基础功能", "完整功能", "完整功能", "完整功能"],
  ]);

  const ACTIONS = Object.freeze({
    "invite.reward": "邀请奖励", "admin.adjust": "后台调整", redeem: "兑换会员",
    "redeem.refund": "兑换失败退还", checkin: "签到奖励", purchase: "购买赠送",
  });

  const QUICK_DAYS = Object.freeze([7, 30, 90]);

  const defaultStatus = () => ({ tier: "free", expiresAt: 0, active: false, lifetime: false, daysLeft: 0 });

  /** A membership record of the server, each field at its default when missing or mistyped. */
  function statusOf(m) {
    if (!isObj(m)) return defaultStatus();
    return {
      tier: str(m.tier) || "free",
      expiresAt: num(m.expiresAt),
      active: m.active === true,
      lifetime: m.lifetime === true,
      daysLeft: Math.max(0, Math.floor(num(m.daysLeft))),
    };
  }

  /** `GET /member/me` → { status, points } or null when it is no usable answer. */
  function meOf(answer) {
    if (!isObj(answer) || answer.ok !== true) return null;
    return { status: statusOf(answer.member), points: Math.max(0, Math.floor(num(answer.points))) };
  }

  /** `GET /catalog/points-config` → { enabled, rate } or null. */
  function configOf(answer) {
    if (!isObj(answer) || answer.ok !== true || !isObj(answer.config)) return null;
    const rate = num(answer.config.exchangeRate);
    return { enabled: answer.config.enabled === true, rate: rate > 0 ? rate : 0 };
  }

  /** `GET /catalog/membership` → the list of tiers, or null. */
  function catalogOf(answer) {
    if (!isObj(answer) || answer.ok !== true || !Array.isArray(answer.tiers)) return null;
    return answer.tiers.filter((t) => isObj(t) && typeof t.id === "string");
  }

  const exchangeOpen = (config) => !!config && config.enabled && config.rate > 0;

  /** The plans shown: with a catalogue, the built-in ones it lists and does not disable, at its price. */
  function plansShown(catalog) {
    if (!Array.isArray(catalog) || !catalog.length) return PLANS.map((p) => ({ ...p }));
    const out = [];
    for (const plan of PLANS) {
      const tier = catalog.find((t) => t.id === plan.key);
      if (!tier || tier.enabled === false) continue;
      const price = typeof tier.price === "number" && Number.isFinite(tier.price) && tier.price >= 0
        ? Math.round(tier.price * 100) / 100 : plan.price;
      out.push({ ...plan, price });
    }
    return out;
  }

  /** Whole prices without decimals, others with two. */
  const priceText = (p) => (Number.isInteger(p) ? String(p) : p.toFixed(2));

  function statusName(s) {
    if (!s.active) return "未开通会员";
    if (s.lifetime) return "终身会员";
    return s.tier === "yearly" ? "年度会员" : "高级会员";
  }

  function statusDesc(s) {
    if (!s.active) return "升级专业版 / 年度会员，解锁全平台无限特权";
    if (s.lifetime) return "永久有效 · 一次付费终身享用";
    return "剩余 " + s.daysLeft + " 天 · 全部会员特权已解锁";
  }

  const actionLabel = (code) => ACTIONS[code] || str(code);

  /** A history entry of `getPointLogs`, or null. */
  function logEntry(l) {
    if (!isObj(l)) return null;
    return { at: num(l.at) || num(l.time) || num(l.createdAt), action: str(l.action), reason: str(l.reason),
      delta: num(l.delta), balance: num(l.balance) };
  }

  const deltaText = (d) => (d >= 0 ? "+" + d : String(d));

  /** A custom number of days: a whole number from 1 to 365, else 0. */
  function customDays(text) {
    const t = str(text).trim();
    if (!/^\d+$/.test(t)) return 0;
    const n = Number(t);
    return n >= 1 && n <= 365 ? n : 0;
  }

  /** The shortage toast for days at rate with a balance, or "" when the balance suffices. */
  function shortage(days, rate, balance) {
    const cost = days * rate;
    return cost > balance ? "积分不足：兑换 " + days + " 天需 " + cost + " 积分，当前 " + balance + " 分" : "";
  }

  const confirmBody = (days, rate, balance) =>
    "兑换 " + days + " 天会员\n所需积分：" + days * rate + " 分\n兑换后余额：" + (balance - days * rate) + " 分";

  window.QM_MEMBER_RULES = {
    PLANS, PRIVILEGES, QUICK_DAYS, defaultStatus, statusOf, meOf, configOf, catalogOf, exchangeOpen,
    plansShown, priceText, statusName, statusDesc, actionLabel, logEntry, deltaText, customDays, shortage,
    confirmBody,
  };
})();
