// QM_LUNAR: the Chinese lunisolar calendar, solar terms, festivals and the statutory holiday
// table. Pure data and functions; every answer is computed from local calendar dates counted in
// whole days, so the time zone's offsets and daylight-saving rules never move a date.
(function () {
  "use strict";

  // One entry per lunar year 1900–2061 (index = year − 1900). Bits 0–3: leap month (0 = none);
  // bit 16 − m: month m has 30 days; bit 16: the leap month has 30 days. Values follow the
  // published Chinese calendar (see bench/lunar/derive-tables.js).
  const YEAR_INFO = Object.freeze([
    0x04bd8, 0x04ae0, 0x0a570, 0x054d5, 0x0d260, 0x0d950, 0x16554, 0x056a0, 0x09ad0, 0x055d2,
    0x04ae0, 0x0a5b6, 0x0a4d0, 0x0d250, 0x1d255, 0x0b540, 0x0d6a0, 0x0ada2, 0x095b0, 0x14977,
    0x04970, 0x0a4b0, 0x0b4b5, 0x06a50, 0x06d40, 0x1ab54, 0x02b60, 0x09570, 0x052f2, 0x04970,
    0x06566, 0x0d4a0, 0x0ea50, 0x16a95, 0x05ad0, 0x02b60, 0x186e3, 0x092e0, 0x1c8d7, 0x0c950,
    0x0d4a0, 0x1d8a6, 0x0b550, 0x056a0, 0x1a5b4, 0x025d0, 0x092d0, 0x0d2b2, 0x0a950, 0x0b557,
    0x06ca0, 0x0b550, 0x15355, 0x04da0, 0x0a5b0, 0x14573, 0x052b0, 0x0a9a8, 0x0e950, 0x06aa0,
    0x0aea6, 0x0ab50, 0x04b60, 0x0aae4, 0x0a570, 0x05260, 0x0f263, 0x0d950, 0x05b57, 0x056a0,
    0x096d0, 0x04dd5, 0x04ad0, 0x0a4d0, 0x0d4d4, 0x0d250, 0x0d558, 0x0b540, 0x0b6a0, 0x195a6,
    0x095b0, 0x049b0, 0x0a974, 0x0a4b0, 0x0b27a, 0x06a50, 0x06d40, 0x0af46, 0x0ab60, 0x09570,
    0x04af5, 0x04970, 0x064b0, 0x074a3, 0x0ea50, 0x06b58, 0x05ac0, 0x0ab60, 0x096d5, 0x092e0,
    0x0c960, 0x0d954, 0x0d4a0, 0x0da50, 0x07552, 0x056a0, 0x0abb7, 0x025d0, 0x092d0, 0x0cab5,
    0x0a950, 0x0b4a0, 0x0baa4, 0x0ad50, 0x055d9, 0x04ba0, 0x0a5b0, 0x15176, 0x052b0, 0x0a930,
    0x07954, 0x06aa0, 0x0ad50, 0x05b52, 0x04b60, 0x0a6e6, 0x0a4e0, 0x0d260, 0x0ea65, 0x0d530,
    0x05aa0, 0x076a3, 0x096d0, 0x04afb, 0x04ad0, 0x0a4d0, 0x1d0b6, 0x0d250, 0x0d520, 0x0dd45,
    0x0b5a0, 0x056d0, 0x055b2, 0x049b0, 0x0a577, 0x0a4b0, 0x0aa50, 0x1b255, 0x06d20, 0x0ada0,
    0x14b63, 0x09370, 0x049f8, 0x04970, 0x064b0, 0x168a6, 0x0ea50, 0x06b20, 0x1a6c4, 0x0aae0,
    0x092e0, 0x0d2e3,
  ]);

  // One entry per Gregorian year 1900–2100: six groups of five hex digits; each group read in
  // decimal is the day numbers of four solar terms as 1, 2, 1 and 2 digits. Dates in China
  // Standard Time, as published.
  const TERM_INFO = Object.freeze([
    "9778397bd097c36b0b6fc9274c91aa", "97b6b97bd19801ec9210c965cc920e", "97bcf97c3598082c95f8c965cc920f",
    "97bd0b06bdb0722c965ce1cfcc920f", "b027097bd097c36b0b6fc9274c91aa", "97b6b97bd19801ec9210c965cc920e",
    "97bcf97c359801ec95f8c965cc920f", "97bd0b06bdb0722c965ce1cfcc920f", "b027097bd097c36b0b6fc9274c91aa",
    "97b6b97bd19801ec9210c965cc920e", "97bcf97c359801ec95f8c965cc920f", "97bd0b06bdb0722c965ce1cfcc920f",
    "b027097bd097c36b0b6fc9274c91aa", "9778397bd19801ec9210c965cc920e", "97b6b97bd19801ec95f8c965cc920f",
    "97bd09801d98082c95f8e1cfcc920f", "97bd097bd097c36b0b6fc9210c8dc2", "9778397bd197c36c9210c9274c91aa",
    "97b6b97bd19801ec95f8c965cc920e", "97bd09801d98082c95f8e1cfcc920f", "97bd097bd097c36b0b6fc9210c8dc2",
    "9778397bd097c36c9210c9274c91aa", "97b6b97bd19801ec95f8c965cc920e", "97bcf97c3598082c95f8e1cfcc920f",
    "97bd097bd097c36b0b6fc9210c8dc2", "9778397bd097c36c9210c9274c91aa", "97b6b97bd19801ec9210c965cc920e",
    "97bcf97c3598082c95f8c965cc920f", "97bd097bd097c35b0b6fc920fb0722", "9778397bd097c36b0b6fc9274c91aa",
    "97b6b97bd19801ec9210c965cc920e", "97bcf97c3598082c95f8c965cc920f", "97bd097bd097c35b0b6fc920fb0722",
    "9778397bd097c36b0b6fc9274c91aa", "97b6b97bd19801ec9210c965cc920e", "97bcf97c359801ec95f8c965cc920f",
    "97bd097bd097c35b0b6fc920fb0722", "9778397bd097c36b0b6fc9274c91aa", "97b6b97bd19801ec9210c965cc920e",
    "97bcf97c359801ec95f8c965cc920f", "97bd097bd097c35b0b6fc920fb0722", "9778397bd097c36b0b6fc9274c91aa",
    "97b6b97bd19801ec9210c965cc920e", "97bcf97c359801ec95f8c965cc920f", "97bd097bd07f595b0b6fc920fb0722",
    "9778397bd097c36b0b6fc9210c8dc2", "9778397bd19801ec9210c9274c920e", "97b6b97bd19801ec95f8c965cc920f",
    "97bd07f5307f595b0b0bc920fb0722", "7f0e397bd097c36b0b6fc9210c8dc2", "9778397bd097c36c9210c9274c920e",
    "97b6b97bd19801ec95f8c965cc920f", "97bd07f5307f595b0b0bc920fb0722", "7f0e397bd097c36b0b6fc9210c8dc2",
    "9778397bd097c36c9210c9274c91aa", "97b6b97bd19801ec9210c965cc920e", "97bd07f1487f595b0b0bc920fb0722",
    "7f0e397bd097c36b0b6fc9210c8dc2", "9778397bd097c36b0b6fc9274c91aa", "97b6b97bd19801ec9210c965cc920e",
    "97bcf7f1487f595b0b0bb0b6fb0722", "7f0e397bd097c35b0b6fc920fb0722", "9778397bd097c36b0b6fc9274c91aa",
    "97b6b97bd19801ec9210c965cc920e", "97bcf7f1487f595b0b0bb0b6fb0722", "7f0e397bd097c35b0b6fc920fb0722",
    "9778397bd097c36b0b6fc9274c91aa", "97b6b97bd19801ec9210c965cc920e", "97bcf7f1487f531b0b0bb0b6fb0722",
    "7f0e397bd097c35b0b6fc920fb0722", "9778397bd097c36b0b6fc9274c91aa", "97b6b97bd19801ec9210c965cc920e",
    "97bcf7f1487f531b0b0bb0b6fb0722", "7f0e397bd07f595b0b6fc920fb0722", "9778397bd097c36b0b6fc9274c91aa",
    "97b6b97bd19801ec9210c9274c920e", "97bcf7f0e47f531b0b0bb0b6fb0722", "7f0e397bd07f595b0b0bc920fb0722",
    "9778397bd097c36b0b6fc9210c91aa", "97b6b97bd197c36c9210c9274c920e", "97bcf7f0e47f531b0b0bb0b6fb0722",
    "7f0e397bd07f595b0b0bc920fb0722", "9778397bd097c36b0b6fc9210c8dc2", "9778397bd097c36c9210c9274c920e",
    "97b6b7f0e47f531b0723b0b6fb0722", "7f0e37f5307f595b0b0bc920fb0722", "7f0e397bd097c36b0b6fc9210c8dc2",
    "9778397bd097c36b0b70c9274c91aa", "97b6b7f0e47f531b0723b0b6fb0721", "7f0e37f1487f595b0b0bb0b6fb0722",
    "7f0e397bd097c35b0b6fc9210c8dc2", "9778397bd097c36b0b6fc9274c91aa", "97b6b7f0e47f531b0723b0b6fb0721",
    "7f0e27f1487f595b0b0bb0b6fb0722", "7f0e397bd097c35b0b6fc920fb0722", "9778397bd097c36b0b6fc9274c91aa",
    "97b6b7f0e47f531b0723b0b6fb0721", "7f0e27f1487f531b0b0bb0b6fb0722", "7f0e397bd097c35b0b6fc920fb0722",
    "9778397bd097c36b0b6fc9274c91aa", "97b6b7f0e47f531b0723b0b6fb0721", "7f0e27f1487f531b0b0bb0b6fb0722",
    "7f0e397bd097c35b0b6fc920fb0722", "9778397bd097c36b0b6fc9274c91aa", "97b6b7f0e47f531b0723b0b6fb0721",
    "7f0e27f1487f531b0b0bb0b6fb0722", "7f0e397bd07f595b0b0bc920fb0722", "9778397bd097c36b0b6fc9274c91aa",
    "97b6b7f0e47f531b0723b0787b0721", "7f0e27f0e47f531b0b0bb0b6fb0722", "7f0e397bd07f595b0b0bc920fb0722",
    "9778397bd097c36b0b6fc9210c91aa", "97b6b7f0e47f149b0723b0787b0721", "7f0e27f0e47f531b0723b0b6fb0722",
    "7f0e397bd07f595b0b0bc920fb0722", "9778397bd097c36b0b6fc9210c8dc2", "977837f0e37f149b0723b0787b0721",
    "7f07e7f0e47f531b0723b0b6fb0722", "7f0e37f5307f595b0b0bc920fb0722", "7f0e397bd097c35b0b6fc9210c8dc2",
    "977837f0e37f14998082b0787b0721", "7f07e7f0e47f531b0723b0b6fb0721", "7f0e37f1487f595b0b0bb0b6fb0722",
    "7f0e397bd097c35b0b6fc9210c8dc2", "977837f0e37f14998082b0787b06bd", "7f07e7f0e47f531b0723b0b6fb0721",
    "7f0e27f1487f531b0b0bb0b6fb0722", "7f0e397bd097c35b0b6fc920fb0722", "977837f0e37f14998082b0787b06bd",
    "7f07e7f0e47f531b0723b0b6fb0721", "7f0e27f1487f531b0b0bb0b6fb0722", "7f0e397bd097c35b0b6fc920fb0722",
    "977837f0e37f14998082b0787b06bd", "7f07e7f0e47f531b0723b0b6fb0721", "7f0e27f1487f531b0b0bb0b6fb0722",
    "7f0e397bd07f595b0b0bc920fb0722", "977837f0e37f14998082b0787b06bd", "7f07e7f0e47f531b0723b0b6fb0721",
    "7f0e27f1487f531b0b0bb0b6fb0722", "7f0e397bd07f595b0b0bc920fb0722", "977837f0e37f14998082b0787b06bd",
    "7f07e7f0e47f149b0723b0787b0721", "7f0e27f0e47f531b0b0bb0b6fb0722", "7f0e397bd07f595b0b0bc920fb0722",
    "977837f0e37f14998082b0723b06bd", "7f07e7f0e37f149b0723b0787b0721", "7f0e27f0e47f531b0723b0b6fb0722",
    "7f0e397bd07f595b0b0bc920fb0722", "977837f0e37f14898082b0723b02d5", "7ec967f0e37f14998082b0787b0721",
    "7f07e7f0e47f531b0723b0b6fb0722", "7f0e37f1487f595b0b0bb0b6fb0722", "7f0e37f0e37f14898082b0723b02d5",
    "7ec967f0e37f14998082b0787b0721", "7f07e7f0e47f531b0723b0b6fb0722", "7f0e37f1487f531b0b0bb0b6fb0722",
    "7f0e37f0e37f14898082b0723b02d5", "7ec967f0e37f14998082b0787b06bd", "7f07e7f0e47f531b0723b0b6fb0721",
    "7f0e37f1487f531b0b0bb0b6fb0722", "7f0e37f0e37f14898082b072297c35", "7ec967f0e37f14998082b0787b06bd",
    "7f07e7f0e47f531b0723b0b6fb0721", "7f0e27f1487f531b0b0bb0b6fb0722", "7f0e37f0e37f14898082b072297c35",
    "7ec967f0e37f14998082b0787b06bd", "7f07e7f0e47f531b0723b0b6fb0721", "7f0e27f1487f531b0b0bb0b6fb0722",
    "7f0e37f0e366aa89801eb072297c35", "7ec967f0e37f14998082b0787b06bd", "7f07e7f0e47f149b0723b0787b0721",
    "7f0e27f1487f531b0b0bb0b6fb0722", "7f0e37f0e366aa89801eb072297c35", "7ec967f0e37f14998082b0723b06bd",
    "7f07e7f0e47f149b0723b0787b0721", "7f0e27f0e47f531b0723b0b6fb0722", "7f0e37f0e366aa89801eb072297c35",
    "7ec967f0e37f14998082b0723b06bd", "7f07e7f0e37f14998083b0787b0721", "7f0e27f0e47f531b0723b0b6fb0722",
    "7f0e37f0e366aa89801eb072297c35", "7ec967f0e37f14898082b0723b02d5", "7f07e7f0e37f14998082b0787b0721",
    "7f07e7f0e47f531b0723b0b6fb0722", "7f0e36665b66aa89801e9808297c35", "665f67f0e37f14898082b0723b02d5",
    "7ec967f0e37f14998082b0787b0721", "7f07e7f0e47f531b0723b0b6fb0722", "7f0e36665b66a449801e9808297c35",
    "665f67f0e37f14898082b0723b02d5", "7ec967f0e37f14998082b0787b06bd", "7f07e7f0e47f531b0723b0b6fb0721",
    "7f0e36665b66a449801e9808297c35", "665f67f0e37f14898082b072297c35", "7ec967f0e37f14998082b0787b06bd",
    "7f07e7f0e47f531b0723b0b6fb0721", "7f0e26665b66a449801e9808297c35", "665f67f0e37f1489801eb072297c35",
    "7ec967f0e37f14998082b0787b06bd", "7f07e7f0e47f531b0723b0b6fb0721", "7f0e27f1487f531b0b0bb0b6fb0722",
  ]);

  const FIRST_YEAR = 1900;
  const LAST_YEAR = FIRST_YEAR + YEAR_INFO.length - 1; // 2061
  const FIRST_TERM_YEAR = 1900;
  const LAST_TERM_YEAR = FIRST_TERM_YEAR + TERM_INFO.length - 1; // 2100

  const LUNAR_MONTH_CN = Object.freeze(["正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "冬", "腊"]);
  const LUNAR_MONTH_FULL_CN = Object.freeze(LUNAR_MONTH_CN.map((m) => m + "月"));
  const LUNAR_DAY_CN = Object.freeze([
    "初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
    "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
    "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十",
  ]);
  const SOLAR_TERMS = Object.freeze([
    "小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨", "立夏", "小满", "芒种", "夏至",
    "小暑", "大暑", "立秋", "处暑", "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至",
  ]);

  function festivals(rows) {
    const out = {};
    for (const [key, name, weight] of rows) out[key] = Object.freeze({ name, weight });
    return Object.freeze(out);
  }
  // Keyed "month-day" (lunar or Gregorian, no zero padding).
  const LUNAR_FESTIVALS = festivals([
    ["1-1", "春节", "major"], ["1-15", "元宵节", "major"], ["2-2", "龙抬头", "normal"],
    ["5-5", "端午节", "major"], ["7-7", "七夕节", "normal"], ["7-15", "中元节", "normal"],
    ["8-15", "中秋节", "major"], ["9-9", "重阳节", "normal"], ["12-8", "腊八节", "normal"],
  ]);
  const SOLAR_FESTIVALS = festivals([
    ["1-1", "元旦", "major"], ["2-14", "情人节", "normal"], ["3-8", "妇女节", "normal"],
    ["3-12", "植树节", "normal"], ["4-1", "愚人节", "normal"], ["5-1", "劳动节", "major"],
    ["5-4", "青年节", "normal"], ["6-1", "儿童节", "normal"], ["7-1", "建党节", "normal"],
    ["8-1", "建军节", "normal"], ["9-10", "教师节", "normal"], ["10-1", "国庆节", "major"],
    ["10-31", "万圣节", "normal"], ["11-11", "光棍节", "normal"], ["12-24", "平安夜", "normal"],
    ["12-25", "圣诞节", "normal"],
  ]);

  // Statutory days off ("休", with the holiday's short name) and make-up working days ("班"),
  // written as inclusive ranges and expanded into "MM-DD" maps.
  function holidayYear(year, off, work) {
    const map = {};
    for (const [from, to, t] of off) {
      for (let n = dayNumber(year, ...mmdd(from)); n <= dayNumber(year, ...mmdd(to)); n++) {
        const [, m, d] = civilOf(n);
        map[pad2(m) + "-" + pad2(d)] = Object.freeze({ t, k: "休" });
      }
    }
    for (const day of work) map[day] = Object.freeze({ t: "班", k: "班" });
    return Object.freeze(map);
  }
  function mmdd(s) {
    return [Number(s.slice(0, 2)), Number(s.slice(3))];
  }

  // ---- whole-day arithmetic on the proleptic Gregorian calendar (no Date, no time zone)

  // Days since 1970-01-01 of a civil date (month 1–12); also right for years below 100.
  function dayNumber(y, m, d) {
    y -= m <= 2 ? 1 : 0;
    const era = Math.floor(y / 400);
    const yoe = y - era * 400;
    const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
    const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
    return era * 146097 + doe - 719468;
  }
  function civilOf(n) {
    n += 719468;
    const era = Math.floor(n / 146097);
    const doe = n - era * 146097;
    const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
    const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
    const mp = Math.floor((5 * doy + 2) / 153);
    const d = doy - Math.floor((153 * mp + 2) / 5) + 1;
    const m = mp < 10 ? mp + 3 : mp - 9;
    return [era * 400 + yoe + (m <= 2 ? 1 : 0), m, d];
  }
  function pad2(n) {
    return (n < 10 ? "0" : "") + n;
  }
  // The local calendar day of a Date (any realm), or NaN for anything else.
  function localDayNumber(date) {
    if (!date || typeof date.getTime !== "function") return NaN;
    const t = date.getTime();
    if (t !== t) return NaN;
    return dayNumber(date.getFullYear(), date.getMonth() + 1, date.getDate());
  }
  function isInt(v, lo, hi) {
    return typeof v === "number" && Number.isInteger(v) && v >= lo && v <= hi;
  }

  // ---- year table

  function leapMonth(y) {
    return YEAR_INFO[y - FIRST_YEAR] & 0xf;
  }
  function leapDays(y) {
    return leapMonth(y) ? (YEAR_INFO[y - FIRST_YEAR] & 0x10000 ? 30 : 29) : 0;
  }
  function monthDays(y, m) {
    return YEAR_INFO[y - FIRST_YEAR] & (0x10000 >> m) ? 30 : 29;
  }
  function yearDays(y) {
    let sum = 348;
    for (let bit = 0x8000; bit > 0x8; bit >>= 1) if (YEAR_INFO[y - FIRST_YEAR] & bit) sum++;
    return sum + leapDays(y);
  }

  const EPOCH = dayNumber(1900, 1, 31); // lunar 1900-01-01
  // YEAR_START[i]: day number of the first day of lunar year FIRST_YEAR + i; one extra entry
  // marks the day after the table's last day.
  const YEAR_START = [EPOCH];
  for (let y = FIRST_YEAR; y <= LAST_YEAR; y++) YEAR_START.push(YEAR_START[YEAR_START.length - 1] + yearDays(y));
  const TABLE_END = YEAR_START[YEAR_START.length - 1];

  // Lunar date of a day number, or null outside the table.
  function lunarOf(n) {
    if (!(n >= EPOCH && n < TABLE_END)) return null;
    let lo = 0;
    let hi = YEAR_START.length - 2;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (YEAR_START[mid] <= n) lo = mid;
      else hi = mid - 1;
    }
    const year = FIRST_YEAR + lo;
    const leap = leapMonth(year);
    let offset = n - YEAR_START[lo];
    for (let m = 1; m <= 12; m++) {
      let len = monthDays(year, m);
      if (offset < len) return { year, month: m, day: offset + 1, isLeap: false };
      offset -= len;
      if (m === leap) {
        len = leapDays(year);
        if (offset < len) return { year, month: m, day: offset + 1, isLeap: true };
        offset -= len;
      }
    }
    return null; // unreachable: the year's length is the sum of its months
  }

  // ---- public operations

  /** { year, month, day, isLeap } of a Gregorian date, or null for an invalid date or one
   *  outside 1900-01-31 … 2062-02-08. */
  function solarToLunar(date) {
    return lunarOf(localDayNumber(date));
  }

  /** Local-midnight Date of a lunar date read as the regular (never the leap) month, or null. */
  function lunarToSolar(year, month, day) {
    if (!isInt(year, FIRST_YEAR, LAST_YEAR) || !isInt(month, 1, 12) || !isInt(day, 1, 30)) return null;
    if (day > monthDays(year, month)) return null;
    let n = YEAR_START[year - FIRST_YEAR];
    for (let m = 1; m < month; m++) n += monthDays(year, m);
    if (leapMonth(year) && leapMonth(year) < month) n += leapDays(year);
    const [y, m, d] = civilOf(n + day - 1);
    return new Date(y, m - 1, d);
  }

  function lunarYearOf(date) {
    const ld = solarToLunar(date);
    return ld ? ld.year : null;
  }

  function validLunar(ld) {
    return !!ld && isInt(ld.month, 1, 12) && isInt(ld.day, 1, 30);
  }

  /** "正月" / "闰六月" on the first day of a month, otherwise the day name ("初二"). */
  function lunarLabel(ld) {
    if (!validLunar(ld)) return "";
    if (ld.day === 1) return (ld.isLeap ? "闰" : "") + LUNAR_MONTH_CN[ld.month - 1] + "月";
    return LUNAR_DAY_CN[ld.day - 1];
  }

  /** "八月十五", "闰六月初一". */
  function lunarFullText(ld) {
    if (!validLunar(ld)) return "";
    return (ld.isLeap ? "闰" : "") + LUNAR_MONTH_FULL_CN[ld.month - 1] + LUNAR_DAY_CN[ld.day - 1];
  }

  // New Year's Eve: a day of the regular twelfth month whose next day is lunar 1-1.
  function chuXiOf(n, ld) {
    if (!ld || ld.month !== 12 || ld.isLeap || ld.day < 29) return false;
    if (n + 1 === TABLE_END) return true; // the table ends with a lunar year's last day
    const next = lunarOf(n + 1);
    return !!next && next.month === 1 && next.day === 1 && !next.isLeap;
  }

  function isChuXi(date) {
    const n = localDayNumber(date);
    return chuXiOf(n, lunarOf(n));
  }

  /** Festival records { name, type, weight } of a day, major ones first. */
  function getDayFestivals(date) {
    const n = localDayNumber(date);
    if (n !== n) return [];
    const list = [];
    const ld = lunarOf(n);
    if (ld && !ld.isLeap) {
      const f = LUNAR_FESTIVALS[ld.month + "-" + ld.day];
      if (f) list.push({ name: f.name, type: "lunar", weight: f.weight });
    }
    if (chuXiOf(n, ld)) list.unshift({ name: "除夕", type: "chuxi", weight: "major" });
    const [, m, d] = civilOf(n);
    const s = SOLAR_FESTIVALS[m + "-" + d];
    if (s) list.push({ name: s.name, type: "solar", weight: s.weight });
    return list.filter((f) => f.weight === "major").concat(list.filter((f) => f.weight !== "major"));
  }

  function getHoliday(year, month, day) {
    const map = Object.prototype.hasOwnProperty.call(HOLIDAYS, year) ? HOLIDAYS[year] : null;
    if (!map || !isInt(month, 1, 12) || !isInt(day, 1, 31)) return null;
    return map[pad2(month) + "-" + pad2(day)] || null;
  }

  const termCache = new Map();
  function termDaysOf(year) {
    let days = termCache.get(year);
    if (!days) {
      const hex = TERM_INFO[year - FIRST_TERM_YEAR];
      days = [];
      for (let g = 0; g < 6; g++) {
        const s = String(parseInt(hex.slice(g * 5, g * 5 + 5), 16));
        days.push(+s.slice(0, 1), +s.slice(1, 3), +s.slice(3, 4), +s.slice(4, 6));
      }
      termCache.set(year, days);
    }
    return days;
  }

  /** Day of the month of solar term n (1–24) in a Gregorian year, or −1. */
  function getTermDay(year, n) {
    if (!isInt(year, FIRST_TERM_YEAR, LAST_TERM_YEAR) || !isInt(n, 1, 24)) return -1;
    return termDaysOf(year)[n - 1];
  }

  /** Name of the solar term falling on a Gregorian date, or null. */
  function getTerm(year, month, day) {
    if (!isInt(month, 1, 12)) return null;
    for (let n = month * 2 - 1; n <= month * 2; n++) {
      if (getTermDay(year, n) === day) return SOLAR_TERMS[n - 1];
    }
    return null;
  }

  // The State Council's published schedules: days off by break, then the make-up working days.
  const HOLIDAYS = Object.freeze({
    2025: holidayYear(2025, [
      ["01-01", "01-01", "元旦"], ["01-28", "02-04", "春节"], ["04-04", "04-06", "清明"],
      ["05-01", "05-05", "劳动"], ["05-31", "06-02", "端午"], ["10-01", "10-05", "国庆"],
      ["10-06", "10-06", "中秋"], ["10-07", "10-08", "国庆"],
    ], ["01-26", "02-08", "04-27", "09-28", "10-11"]),
    2026: holidayYear(2026, [
      ["01-01", "01-03", "元旦"], ["02-15", "02-23", "春节"], ["04-04", "04-06", "清明"],
      ["05-01", "05-05", "劳动"], ["06-19", "06-21", "端午"], ["09-25", "09-27", "中秋"],
      ["10-01", "10-07", "国庆"],
    ], ["01-04", "02-14", "02-28", "05-09", "09-20", "10-10"]),
  });

  window.QM_LUNAR = Object.freeze({
    solarToLunar,
    lunarToSolar,
    lunarYearOf,
    lunarLabel,
    lunarFullText,
    isChuXi,
    getDayFestivals,
    getHoliday,
    getTerm,
    getTermDay,
    HOLIDAYS,
    LUNAR_FESTIVALS,
    SOLAR_FESTIVALS,
    SOLAR_TERMS,
    LUNAR_MONTH_CN,
    LUNAR_MONTH_FULL_CN,
    LUNAR_DAY_CN,
  });
})();
