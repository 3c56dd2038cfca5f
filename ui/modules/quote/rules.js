/* Rules of the daily quote: the built-in sentences and the pick of the day, the cached last
 * sentence, what a server answer gives, the local pick when switching, the author line, the
 * picture address, likes and comments keyed by the sentence's text, the contributions list and
 * the share text. Every synced value is read defensively: other clients write these fields too. */
(function () {
  "use strict";

  const CACHE_KEY = "qimu_last_quote";
  const DEFAULT_PICTURE = "assets/images/quote_default_1.jpg";
  const COMMENT_MAX = 200;
  const TEXT_MAX = 500;
  const AUTHOR_MAX = 20;
  const DAILY_LIMIT = 10;

  const picture = (n) => "https://picsum.photos/seed/qimu-quote-" + n + "/800/440";
  // Order matters: the sentence of the day is picked by position.
  const BUILTIN = Object.freeze([
    ["千里之行，始于足下。", "老子", 28],
    ["学而不思则罔，思而不学则殆。", "孔子", 35],
    ["不积跬步，无以至千里；不积小流，无以成江海。", "荀子", 52],
    ["天行健，君子以自强不息。", "《周易》", 46],
    ["路漫漫其修远兮，吾将上下而求索。", "屈原", 41],
    ["业精于勤，荒于嬉；行成于思，毁于随。", "韩愈", 33],
    ["少壮不努力，老大徒伤悲。", "《长歌行》", 38],
    ["纸上得来终觉浅，绝知此事要躬行。", "陆游", 24],
    ["宝剑锋从磨砺出，梅花香自苦寒来。", "《警世贤文》", 44],
    ["博学之，审问之，慎思之，明辨之，笃行之。", "《礼记》", 30],
    ["一年之计，莫如树谷；十年之计，莫如树木。", "管子", 27],
    ["长风破浪会有时，直挂云帆济沧海。", "李白", 36],
  ].map(([text, author, likes], i) => Object.freeze({ text, author, image: picture(i + 1), likes })));

  const { isObj } = window.QM_VALUES;
  const str = (v) => (typeof v === "string" ? v : "");
  const blank = (v) => !str(v).trim();
  const has = (o, k) => isObj(o) && Object.prototype.hasOwnProperty.call(o, k);

  /** A sentence as the view keeps it, or null when it has no text. */
  function sentence(q) {
    if (!isObj(q) || blank(q.text)) return null;
    const out = { text: q.text, author: str(q.author), image: str(q.image) };
    if (typeof q.likes === "number" && Number.isFinite(q.likes)) out.likes = q.likes;
    return out;
  }

  // ---- the first frame ----

  /** The cached last sentence from its stored text; anything unreadable is none. */
  function readCached(raw) {
    try {
      return sentence(JSON.parse(raw));
    } catch (_) {
      return null;
    }
  }

  /** What is cached: text, author, picture. */
  const toCache = (q) => JSON.stringify({ text: q.text, author: q.author, image: q.image });

  /** Index of the built-in sentence of a day: a 31-hash of "YYYY-MM-DD" over UTF-16 units. */
  function dailyIndex(day) {
    let h = 0;
    for (let i = 0; i < day.length; i++) h = (Math.imul(h, 31) + day.charCodeAt(i)) >>> 0;
    return h % BUILTIN.length;
  }

  const dailyPick = (day) => sentence(BUILTIN[dailyIndex(day)]);

  /** The sentence of `GET /catalog/quote`, or null. */
  const fromToday = (answer) => (isObj(answer) && answer.ok === true ? sentence(answer.quote) : null);

  // ---- switching ----

  /**
   * What a `randomQuote` answer gives while `current` is shown: { quote } when the server's
   * sentence is taken; else { quote: null, limited, limit } (limit 10 when not positive).
   */
  function fromRandom(answer, current) {
    const a = isObj(answer) ? answer : {};
    const limited = a.limited === true;
    const q = a.ok === true && !limited ? sentence(a.quote) : null;
    if (q && (!current || q.text !== current.text)) return { quote: q, limited: false };
    const limit = typeof a.limit === "number" && a.limit > 0 ? a.limit : DAILY_LIMIT;
    return { quote: null, limited, limit };
  }

  const limitNotice = (limit) => "今日在线换句已用完（每天 " + limit + " 次），先送你一句精选";

  /** The local pool: the built-in sentences and every contribution with a text. */
  function pool(userQuotes) {
    const own = (Array.isArray(userQuotes) ? userQuotes : [])
      .filter((u) => isObj(u) && !blank(u.text))
      .map((u) => ({ text: u.text, author: blank(u.author) ? "匿名" : u.author, image: "" }));
    return BUILTIN.map(sentence).concat(own);
  }

  /** A random sentence not yet seen; else any but the current one; else any. */
  function localPick(list, seen, currentText, random) {
    const rnd = typeof random === "function" ? random : Math.random;
    let candidates = list.filter((q) => !seen.has(q.text));
    if (!candidates.length) candidates = list.filter((q) => q.text !== currentText);
    if (!candidates.length) candidates = list;
    if (!candidates.length) return null;
    return candidates[Math.min(candidates.length - 1, Math.floor(rnd() * candidates.length))];
  }

  // ---- the card ----

  /** "—— " + author, or "" when the author is blank or the text already ends with it. */
  function authorLine(q) {
    const author = str(q && q.author).trim();
    if (!author || str(q.text).trimEnd().endsWith(author)) return "";
    return "—— " + author;
  }

  /**
   * Address of a sentence's picture: web addresses as they are, the UI's own assets as local
   * files, other paths on the server (`resolveAsset`); `fallback` when there is nothing to load.
   */
  function pictureSrc(image, resolveAsset, fallback = DEFAULT_PICTURE) {
    const p = str(image).trim();
    if (!p) return fallback;
    if (/^https?:\/\//i.test(p)) return p;
    const local = /^(?:\.\/|\/)?(assets\/.*)$/.exec(p);
    if (local) return local[1];
    return (typeof resolveAsset === "function" && resolveAsset(p)) || fallback;
  }

  /** { liked, count } of a sentence: the synced count wins over the built-in initial one. */
  function likeInfo(q, likes, liked) {
    const text = q.text;
    const stored = has(likes, text) ? Number(likes[text]) : NaN;
    const count = Number.isFinite(stored) ? Math.max(0, stored) : typeof q.likes === "number" ? q.likes : 0;
    return { liked: has(liked, text) && liked[text] === true, count };
  }

  /** The comments on a sentence in the order posted; unreadable entries are left out. */
  function commentsOf(map, text) {
    const list = has(map, text) && Array.isArray(map[text]) ? map[text] : [];
    return list.filter((c) => isObj(c) && !blank(c.text))
      .map((c, i) => ({ id: str(c.id) || "c" + i, text: c.text, at: typeof c.at === "number" ? c.at : 0 }));
  }

  /** "今天 HH:mm" on the same day, else "M月D日". */
  function commentTime(at, now, U) {
    if (!(at > 0)) return "";
    const d = new Date(at);
    if (U.fmtDate(d) === U.fmtDate(new Date(now))) return "今天 " + U.fmtClock(d);
    return d.getMonth() + 1 + "月" + d.getDate() + "日";
  }

  /** Contributions oldest first (the stored list is newest first), each { id, text, author }. */
  function contributions(userQuotes) {
    return (Array.isArray(userQuotes) ? userQuotes : [])
      .filter((u) => isObj(u) && !blank(u.text) && (typeof u.id === "string" || typeof u.id === "number"))
      .map((u) => ({ id: String(u.id), text: u.text, author: str(u.author) }))
      .reverse();
  }

  const byLine = (author) => (blank(author) ? "匿名" : author.trim());

  /** The deletion question: the text in 「」, cut to 30 characters plus "…". */
  function deleteBody(text) {
    const chars = Array.from(str(text));
    const shown = chars.length > 30 ? chars.slice(0, 30).join("") + "…" : chars.join("");
    return "确定要删除这条投稿吗？\n「" + shown + "」";
  }

  /** The copied share text. */
  function shareText(q) {
    const line = authorLine(q);
    return q.text + (line ? "\n" + line : "") + "\n（来自栖木待办 · 每日一句）";
  }

  const downloadName = (day) => "qimu-quote-" + day + ".jpg";

  window.QM_QUOTE_RULES = {
    CACHE_KEY, DEFAULT_PICTURE, COMMENT_MAX, TEXT_MAX, AUTHOR_MAX, BUILTIN,
    sentence, readCached, toCache, dailyIndex, dailyPick, fromToday, fromRandom, limitNotice, pool,
    localPick, authorLine, pictureSrc, likeInfo, commentsOf, commentTime, contributions, byLine,
    deleteBody, shareText, downloadName,
  };
})();
