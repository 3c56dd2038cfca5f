(function () {
  "use strict";
  // The shared toolbox of the page: elements, escaping, toast, dialogs, icons, the day and clock
  // formats that are stored in the synced document, relative labels, lunar wrappers, clipboard and
  // asset addresses. It keeps no user data; its only state is the toast's hide timer.

  const doc = document;
  const DAY_MS = 86400000;
  const WEEK_CN = ["日", "一", "二", "三", "四", "五", "六"]; // indexed by Date#getDay
  const WEEK_FULL = ["周日", "周一", "周二", "周三", "周四", "周五", "周六"];
  const LUNAR_MONTH = ["正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "冬", "腊"];
  const LUNAR_DAY = [
    "初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
    "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
    "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十",
  ];
  const EMOJI_ICON = {
    "🔥": "fire", "💧": "droplet", "🏃": "run", "📖": "book", "💪": "dumbbell", "🧘": "meditation",
    "✍": "edit", "🌅": "sunrise", "🚀": "rocket", "🧭": "compass", "📚": "books", "💼": "briefcase",
    "🎨": "palette", "🌱": "sprout", "🌟": "star",
  };
  const COPY_FAILED = "复制失败，请手动选择";

  // ---- markup ---------------------------------------------------------------------------------

  // Markup that is safe to insert as it stands: built by `html`, an icon, or marked by `trusted`.
  // It is a string object, so it concatenates, compares by content and goes into innerHTML like
  // any string; `html` alone tells it apart from user text.
  class Markup extends String {}

  /** Marks already-built markup as safe to insert unescaped (never user text). */
  function trusted(markup) {
    return markup instanceof Markup ? markup : new Markup(markup === null || markup === undefined ? "" : markup);
  }

  function fragment(value) {
    if (value instanceof Markup) return value.valueOf();
    if (Array.isArray(value)) return value.map(fragment).join("");
    if (value === null || value === undefined || value === false) return "";
    return esc(value);
  }

  // A value that is a whole quoted attribute value: aria-pressed="${on}".
  function wholeAttribute(before, after) {
    const quote = before.slice(-1);
    return (quote === '"' || quote === "'") && /=\s*$/.test(before.slice(0, -1)) && after[0] === quote;
  }

  /** Tagged template: every interpolated value is escaped unless it is Markup; arrays join;
   * null, undefined and false leave nothing (so `${cond && html`...`}` works), except a boolean
   * that is a whole attribute value, which says "true" or "false" (aria-pressed="${on}"). */
  function html(strings, ...values) {
    let out = strings[0];
    for (let i = 0; i < values.length; i++) {
      const value = values[i];
      const bool = typeof value === "boolean" && wholeAttribute(strings[i], strings[i + 1]);
      out += (bool ? String(value) : fragment(value)) + strings[i + 1];
    }
    return new Markup(out);
  }

  // ---- elements -------------------------------------------------------------------------------

  function esc(s) {
    if (s === null || s === undefined) return "";
    return String(s)
      .replace(/&/g, "&amp;")
      .replace(/</g, "&lt;")
      .replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;")
      .replace(/'/g, "&#39;");
  }

  function q(a, b) {
    if (b === undefined) return doc.querySelector(a);
    return (a || doc).querySelector(b);
  }

  function qa(a, b) {
    const found = b === undefined ? doc.querySelectorAll(a) : (a || doc).querySelectorAll(b);
    return Array.prototype.slice.call(found);
  }

  function el(tag, className, html) {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (html !== undefined && html !== null) node.innerHTML = html;
    return node;
  }

  function clear(node) {
    if (!node) return;
    while (node.firstChild) node.removeChild(node.firstChild);
  }

  // ---- icons ----------------------------------------------------------------------------------

  function icon(name, size) {
    const set = window.QM_ICONS || { LINE: {}, FILLED: {} };
    const line = Object.prototype.hasOwnProperty.call(set.LINE, name) ? set.LINE[name] : null;
    const filled = Object.prototype.hasOwnProperty.call(set.FILLED, name) ? set.FILLED[name] : null;
    if (!line && !filled) return "";
    const px = size || 16;
    const paint = line
      ? 'fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"'
      : 'fill="currentColor" stroke="none"';
    return trusted(`<svg class="ic" width="${px}" height="${px}" viewBox="0 0 24 24" ${paint} aria-hidden="true" focusable="false"><path d="${line || filled}"/></svg>`);
  }

  function iconForEmoji(emoji) {
    const key = String(emoji === null || emoji === undefined ? "" : emoji).replace(/\uFE0F/g, "").trim();
    return Object.prototype.hasOwnProperty.call(EMOJI_ICON, key) ? EMOJI_ICON[key] : "tag";
  }

  // ---- feedback -------------------------------------------------------------------------------

  let toastTimer = null;

  function toast(message) {
    const box = doc.getElementById("toast");
    if (!box) return;
    box.textContent = message === null || message === undefined ? "" : String(message);
    box.classList.add("show");
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => {
      toastTimer = null;
      box.classList.remove("show");
    }, 2600);
  }

  // ---- focus ----------------------------------------------------------------------------------

  const FOCUSABLE = 'button, [href], input:not([type="hidden"]), select, textarea, [tabindex]:not([tabindex="-1"])';
  // data-* attributes a redraw gives again; the popover's and the title bar's own marks are not.
  const OWN_ATTR = /^data-(?!dd-|qm-|error-)/;
  // Ancestors whose data key names a record or a place: a control inside one is told apart by it.
  const KEYED = "[data-id], [data-scope], [data-key], [data-day]";

  // Whether the last thing the user did was a key press (a menu opened by a key takes the focus).
  let viaKeyboard = false;
  doc.addEventListener("keydown", () => { viaKeyboard = true; }, true);
  doc.addEventListener("pointerdown", () => { viaKeyboard = false; }, true);
  doc.addEventListener("mousedown", () => { viaKeyboard = false; }, true);

  function quoted(v) {
    return '"' + String(v).replace(/["\\]/g, "\\$&").replace(/\n/g, "\\a ") + '"';
  }

  // A selector for what a redraw draws again in this node's place: its id, else its own data-*
  // attributes, else its first class (the component's name).
  function selectorOf(node) {
    if (node.id) return `[id=${quoted(node.id)}]`;
    const attrs = Array.prototype.filter.call(node.attributes, (a) => OWN_ATTR.test(a.name));
    if (attrs.length) return node.localName + attrs.map((a) => `[${a.name}=${quoted(a.value)}]`).join("");
    return node.localName + (node.classList.length ? "." + node.classList[0].replace(/[^\w-]/g, "\\$&") : "");
  }

  function canFocus(node) {
    return !!(node && node.isConnected && typeof node.focus === "function" && !node.disabled &&
      node.matches(FOCUSABLE + ", [tabindex]") && !node.closest("[hidden], [inert]"));
  }

  /**
   * Where the focus is, remembered so that it survives a redraw: the element, a selector for its
   * successor (its own data key, inside the data key of its record or row), and its ancestors.
   */
  function focusTrail(node) {
    const at = node || doc.activeElement;
    if (!at || at === doc.body || at === doc.documentElement || !at.isConnected) return null;
    const keyed = at.matches(KEYED) || at.id ? null : at.parentElement && at.parentElement.closest(KEYED);
    const selector = (keyed ? selectorOf(keyed) + " " : "") + selectorOf(at);
    const ancestors = [];
    for (let p = at.parentElement; p && p !== doc.documentElement; p = p.parentElement) ancestors.push(p);
    return { el: at, selector, ancestors };
  }

  /**
   * Puts the focus back where the trail was taken: on the element while it is still in the page,
   * else on its successor found from the nearest ancestor still in the page, else (unless
   * `fallback` is false) on the first control of that ancestor. `fallback` may also be an element
   * or a function answering one. Answers the element focused, or null.
   */
  function refocus(trail, fallback) {
    if (!trail) return null;
    const put = (node) => {
      if (!canFocus(node)) return null;
      node.focus();
      return node;
    };
    if (put(trail.el)) return trail.el;
    const alive = trail.ancestors.filter((a) => a.isConnected);
    for (const root of alive.concat(doc)) {
      let found = null;
      try { found = root.querySelector(trail.selector); } catch (_) { found = null; }
      if (put(found)) return found;
    }
    if (fallback === false) return null;
    if (fallback) return put(typeof fallback === "function" ? fallback() : fallback);
    for (const root of alive) {
      const first = Array.prototype.find.call(root.querySelectorAll(FOCUSABLE), canFocus);
      if (first) return put(first);
    }
    return null;
  }

  function focusLost() {
    const at = doc.activeElement;
    return !at || at === doc.body || !at.isConnected;
  }

  /** Runs fn (which may redraw the focused control) and then puts the focus back on the same
   * control or its successor, should the redraw have dropped it. Answers what fn answered. */
  function keepFocus(fn, fallback) {
    const trail = focusTrail();
    const out = fn();
    if (trail && focusLost()) refocus(trail, fallback);
    return out;
  }

  // ---- field errors ---------------------------------------------------------------------------

  let errorSeq = 0;

  /**
   * Shows `message` under a form control (and tells assistive technology that the control is
   * invalid); an empty message removes it. The message goes at the end of the control's
   * `[data-field]` container, else right after `options.after` or the control itself. Typing in
   * the control clears it.
   */
  function fieldError(input, message, options) {
    if (!input) return;
    const o = options || {};
    const oldId = input.getAttribute("data-error-id");
    const old = oldId ? doc.getElementById(oldId) : null;
    const describedBy = (input.getAttribute("aria-describedby") || "").split(/\s+/).filter((t) => t && t !== oldId);
    if (old) old.remove();
    if (!message) {
      input.removeAttribute("aria-invalid");
      input.removeAttribute("data-error-id");
      if (describedBy.length) input.setAttribute("aria-describedby", describedBy.join(" "));
      else input.removeAttribute("aria-describedby");
      return;
    }
    const id = "qm-field-error-" + ++errorSeq;
    const note = el("p", "field-error");
    note.id = id; // read with the field; the toast beside it is what is announced
    note.textContent = String(message);
    const box = input.closest("[data-field]");
    if (box) box.appendChild(note);
    else (o.after || input).insertAdjacentElement("afterend", note);
    input.setAttribute("aria-invalid", "true");
    input.setAttribute("data-error-id", id);
    input.setAttribute("aria-describedby", describedBy.concat(id).join(" "));
    input.addEventListener("input", () => {
      if (input.getAttribute("data-error-id") === id) fieldError(input, "");
    }, { once: true });
  }

  // ---- dialogs --------------------------------------------------------------------------------

  const FOCUS_FIRST = [
    "input:not([type])", "input[type=text]", "input[type=search]", "input[type=email]",
    "input[type=tel]", "input[type=password]", "input[type=number]", "input[type=url]",
    "textarea", ".btn-primary",
  ].join(",");
  const HANDLED = "__qmModalHandled";
  let dialogSeq = 0;

  function openModal(options) {
    const o = options || {};
    const root = doc.getElementById("modal-root") || doc.body;
    // The control to come back to, remembered by what it is: a redraw behind the dialog (a saved
    // task's card) replaces the element, and its successor takes the focus.
    const back = o.returnFocus && o.returnFocus.nodeType === 1 ? focusTrail(o.returnFocus) : focusTrail();

    const mask = el("div", "modal-mask" + (o.maskCls ? " " + o.maskCls : ""));
    const dialog = el("div", "modal" + (o.width ? " modal-wide" : "") + (o.cls ? " " + o.cls : ""));
    const titleId = "qm-dialog-" + ++dialogSeq;
    dialog.setAttribute("role", o.role === "alertdialog" ? "alertdialog" : "dialog");
    dialog.setAttribute("aria-modal", "true");
    dialog.setAttribute("aria-labelledby", titleId);
    if (o.width) dialog.style.maxWidth = o.width;
    const okCls = o.danger ? "btn btn-danger" : "btn btn-primary";
    dialog.innerHTML =
      `<div class="modal-head"><h3 class="modal-title" id="${titleId}">${esc(o.title)}</h3>` +
      `<button type="button" class="modal-x" data-act="cancel" title="关闭" aria-label="关闭">${icon("close", 16)}</button></div>` +
      `<div class="modal-body">${o.bodyHtml || ""}</div>` +
      (o.hideFoot
        ? ""
        : '<div class="modal-foot">' +
          (o.hideCancel ? "" : `<button type="button" class="btn" data-act="cancel">${esc(o.cancelLabel || "取消")}</button>`) +
          `<button type="button" class="${okCls}" data-act="ok">${esc(o.okLabel || "确定")}</button></div>`);
    mask.appendChild(dialog);

    let closed = false;
    let busy = false;

    function close() {
      if (closed) return;
      closed = true;
      doc.removeEventListener("keydown", onKey);
      const hadFocus = mask.contains(doc.activeElement);
      if (mask.parentNode) mask.parentNode.removeChild(mask);
      // A dialog that opened another one on its way out (the editor's delete asks to confirm)
      // keeps the focus where that one put it.
      if (hadFocus || focusLost()) refocus(back);
    }

    function cancel() {
      if (closed) return;
      close();
      if (o.onCancel) o.onCancel();
    }

    function ok() {
      if (closed || busy) return;
      const result = o.onOk ? o.onOk(dialog) : true;
      if (result && typeof result.then === "function") {
        // An asynchronous validator keeps the dialog until it answers.
        busy = true;
        result.then(
          (r) => { busy = false; if (r !== false) close(); },
          (e) => { busy = false; console.error("[ui] dialog", e); },
        );
        return;
      }
      if (result !== false) close();
    }

    function onKey(e) {
      if (e[HANDLED] || root.lastElementChild !== mask) return; // only the top-most dialog answers
      if (e.key === "Escape") {
        e[HANDLED] = true;
        cancel();
      } else if (e.key === "Tab") {
        keepFocusInside(e);
      }
    }

    // Tab and Shift+Tab cycle through the dialog's controls instead of leaving it.
    function keepFocusInside(e) {
      const items = Array.prototype.filter.call(dialog.querySelectorAll(FOCUSABLE), (n) => !n.disabled && !n.closest("[hidden]"));
      if (!items.length) return;
      const first = items[0];
      const last = items[items.length - 1];
      const at = doc.activeElement;
      const outside = !dialog.contains(at);
      if (e.shiftKey && (at === first || outside)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && (at === last || outside)) {
        e.preventDefault();
        first.focus();
      }
    }

    // A press that began inside the dialog (a text selection dragged out of it) ends in a click
    // on the backdrop too: only a press and release both on the backdrop close the dialog.
    let pressedOnMask = false;
    mask.addEventListener("mousedown", (e) => { pressedOnMask = e.target === mask; });
    mask.addEventListener("click", (e) => {
      const fromMask = pressedOnMask;
      pressedOnMask = false;
      if (e.target === mask) return fromMask ? cancel() : undefined;
      const actor = e.target.closest ? e.target.closest("[data-act]") : null;
      if (!actor || !dialog.contains(actor)) return;
      const act = actor.getAttribute("data-act");
      if (act === "cancel") cancel();
      else if (act === "ok") ok();
    });
    doc.addEventListener("keydown", onKey);

    root.appendChild(mask);
    if (o.onReady) o.onReady(dialog, close);
    // The first field or the main button; a destructive question starts on its safe answer.
    const first = dialog.querySelector(FOCUS_FIRST) ||
      dialog.querySelector('.modal-foot [data-act="cancel"]') || dialog.querySelector(FOCUSABLE);
    if (first && !closed && !dialog.contains(doc.activeElement)) first.focus();
    return { close, node: dialog };
  }

  let confirmSeq = 0;

  function confirm(options) {
    const o = options || {};
    const textId = "qm-confirm-" + ++confirmSeq;
    return new Promise((resolve) => {
      openModal({
        title: o.title || "确认",
        role: "alertdialog",
        bodyHtml: `<p class="confirm-text" id="${textId}">${esc(o.body).replace(/\r?\n/g, "<br>")}</p>`,
        okLabel: o.okLabel || "确定",
        cancelLabel: o.cancelLabel || "取消",
        danger: !!o.danger,
        cls: "modal-confirm",
        returnFocus: o.returnFocus,
        onReady: (node) => node.setAttribute("aria-describedby", textId),
        onOk: () => { resolve(true); return true; },
        onCancel: () => resolve(false),
      });
    });
  }

  function empty(title, subtitle, iconName) {
    return html`<div class="empty"><div class="empty-ic">${icon(iconName || "note", 26)}</div>
      <div class="empty-title">${title}</div>${subtitle && html`<div class="empty-sub">${subtitle}</div>`}</div>`;
  }

  // ---- dates and times ------------------------------------------------------------------------

  function pad2(n) {
    return String(n).padStart(2, "0");
  }

  // Accepts a Date, a stored day string or epoch milliseconds; null when it is no valid date.
  function toDate(v) {
    if (v instanceof Date) return isNaN(v.getTime()) ? null : v;
    if (typeof v === "string") return parseDate(v);
    if (typeof v === "number" && isFinite(v)) return new Date(v);
    return null;
  }

  function fmtDate(date) {
    const d = toDate(date);
    if (!d) return "";
    return `${String(d.getFullYear()).padStart(4, "0")}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
  }

  function todayStr() {
    return fmtDate(new Date());
  }

  function dateOnly(date) {
    const d = toDate(date);
    if (!d) return null;
    const out = new Date(d.getTime());
    out.setHours(0, 0, 0, 0);
    return out;
  }

  function parseDate(text) {
    if (typeof text !== "string" || text.length !== 10) return null;
    const ys = text.slice(0, 4);
    const ms = text.slice(5, 7);
    const ds = text.slice(8, 10);
    if (!/^\d{4}$/.test(ys) || !/^\d{2}$/.test(ms) || !/^\d{2}$/.test(ds)) return null;
    const y = Number(ys);
    const m = Number(ms);
    const d = Number(ds);
    const out = new Date(2000, 0, 1);
    out.setFullYear(y, m - 1, d); // setFullYear keeps years below 100 as written
    out.setHours(0, 0, 0, 0);
    if (out.getFullYear() !== y || out.getMonth() !== m - 1 || out.getDate() !== d) return null;
    return out;
  }

  function fmtClock(date) {
    const d = toDate(date);
    if (!d) return "";
    return `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
  }

  function parseClock(text) {
    if (typeof text !== "string") return null;
    const m = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
    if (!m) return null;
    const h = Number(m[1]);
    const min = Number(m[2]);
    if (h > 23 || min > 59) return null;
    return { h, m: min };
  }

  function weekdayCn(date) {
    const d = toDate(date);
    return d ? WEEK_CN[d.getDay()] : "";
  }

  function weekdayFull(date) {
    const d = toDate(date);
    return d ? WEEK_FULL[d.getDay()] : "";
  }

  function daysBetween(a, b) {
    const da = dateOnly(a);
    const db = dateOnly(b);
    if (!da || !db) return NaN;
    return Math.round((db.getTime() - da.getTime()) / DAY_MS);
  }

  const NEAR_DAYS = { "0": "今天", "1": "明天", "2": "后天", "-1": "昨天" };

  function futureDateLabel(date) {
    const d = toDate(date);
    if (!d) return "";
    const now = new Date();
    const n = daysBetween(now, d);
    if (NEAR_DAYS[n]) return NEAR_DAYS[n];
    const text = `${d.getMonth() + 1} 月 ${d.getDate()} 日 周${weekdayCn(d)}`;
    return d.getFullYear() === now.getFullYear() ? text : `${d.getFullYear()} 年 ${text}`;
  }

  function futureDateShort(date) {
    const d = toDate(date);
    if (!d) return "";
    const now = new Date();
    const n = daysBetween(now, d);
    if (NEAR_DAYS[n]) return NEAR_DAYS[n];
    return d.getFullYear() === now.getFullYear() ? `${d.getMonth() + 1}月${d.getDate()}日` : fmtDate(d);
  }

  function validStamp(ts) {
    const n = Number(ts);
    return ts !== null && ts !== undefined && ts !== "" && isFinite(n) && n > 0 ? n : 0;
  }

  function friendlyTime(timestamp) {
    const ts = validStamp(timestamp);
    if (!ts) return "";
    const now = new Date();
    const age = now.getTime() - ts;
    if (age < 60000) return "刚刚";
    if (age < 3600000) return `${Math.floor(age / 60000)} 分钟前`;
    if (age < DAY_MS) return `${Math.floor(age / 3600000)} 小时前`;
    const then = new Date(ts);
    const days = daysBetween(then, now);
    if (days === 0) return "今日";
    if (days === 1) return "昨日";
    if (days === 2) return "前日";
    const md = `${pad2(then.getMonth() + 1)}-${pad2(then.getDate())}`;
    return then.getFullYear() === now.getFullYear() ? md : `${then.getFullYear()}-${md}`;
  }

  function dotDate(date) {
    return fmtDate(date).replace(/-/g, ".");
  }

  function cnDate(timestamp) {
    const ts = validStamp(timestamp);
    if (!ts) return "";
    const d = new Date(ts);
    return `${d.getFullYear()}年${pad2(d.getMonth() + 1)}月${pad2(d.getDate())}日`;
  }

  function fmtDateTime(timestamp) {
    const ts = validStamp(timestamp);
    if (!ts) return "—";
    const d = new Date(ts);
    return `${fmtDate(d)} ${fmtClock(d)}`;
  }

  // ---- account display ------------------------------------------------------------------------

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

  // ---- lunar and holiday wrappers -------------------------------------------------------------

  // Runs fn with the lunar calendar; any absence or error gives the fallback.
  function withLunar(fallback, fn) {
    const L = window.QM_LUNAR;
    if (!L) return fallback;
    try {
      const out = fn(L);
      return out === undefined ? fallback : out;
    } catch (e) {
      console.warn("[ui] lunar", e);
      return fallback;
    }
  }

  function ymd(date) {
    const d = toDate(date);
    if (!d) throw new Error("invalid date");
    return [d.getFullYear(), d.getMonth() + 1, d.getDate(), d];
  }

  function monthText(ld) {
    return (ld.isLeap ? "闰" : "") + LUNAR_MONTH[ld.month - 1] + "月";
  }

  function lunarToSolar(year, month, day) {
    return withLunar(null, (L) => L.lunarToSolar(year, month, day) || null);
  }

  function lunarYearOf(date) {
    const d = toDate(date);
    const fallback = d ? d.getFullYear() : NaN;
    return withLunar(fallback, (L) => L.lunarYearOf(d));
  }

  function lunarMonthDayCn(month, day) {
    const m = Number(month);
    const d = Number(day);
    if (!Number.isInteger(m) || !Number.isInteger(d) || m < 1 || m > 12 || d < 1 || d > 30) return "";
    return LUNAR_MONTH[m - 1] + "月" + LUNAR_DAY[d - 1];
  }

  function festivalName(date) {
    return withLunar("", (L) => {
      const list = L.getDayFestivals(ymd(date)[3]) || [];
      const first = list[0];
      if (typeof first === "string") return first;
      return (first && first.name) || "";
    });
  }

  function termName(date) {
    return withLunar("", (L) => {
      const [y, m, d] = ymd(date);
      return L.getTerm(y, m, d) || "";
    });
  }

  function lunarOf(L, date) {
    const ld = L.solarToLunar(ymd(date)[3]);
    if (!ld || !(ld.month >= 1 && ld.month <= 12) || !(ld.day >= 1 && ld.day <= 30)) {
      throw new Error("no lunar date");
    }
    return ld;
  }

  function lunarDayLabel(date) {
    return withLunar("", (L) => {
      const ld = lunarOf(L, date);
      return ld.day === 1 ? monthText(ld) : LUNAR_DAY[ld.day - 1];
    });
  }

  function chineseDayLabel(date) {
    const special = festivalName(date) || termName(date);
    if (special) return special;
    return withLunar("", (L) => {
      const ld = lunarOf(L, date);
      return monthText(ld) + (ld.day === 1 ? "" : LUNAR_DAY[ld.day - 1]);
    });
  }

  function getCalendarBadge(date) {
    return withLunar({ text: "", level: "day" }, (L) => {
      const fest = festivalName(date);
      if (fest) return { text: fest, level: "festival" };
      const term = termName(date);
      if (term) return { text: term, level: "term" };
      const ld = lunarOf(L, date);
      if (ld.day === 1) return { text: monthText(ld), level: "month" };
      return { text: LUNAR_DAY[ld.day - 1], level: "day" };
    });
  }

  function dayLabelInfo(date) {
    const b = getCalendarBadge(date);
    return { text: b.text, purple: b.level === "festival" || b.level === "term" };
  }

  function holidayOf(date) {
    return withLunar(null, (L) => {
      const [y, m, d] = ymd(date);
      return L.getHoliday(y, m, d) || null;
    });
  }

  function restMark(date) {
    const h = holidayOf(date);
    if (!h) return null;
    return h.k === "班" ? "班" : "休";
  }

  // ---- clipboard and assets -------------------------------------------------------------------

  function copyByCommand(text) {
    const area = el("textarea");
    area.value = text;
    area.setAttribute("readonly", "");
    area.style.cssText = "position:fixed;top:0;left:0;width:1px;height:1px;opacity:0;pointer-events:none;";
    doc.body.appendChild(area);
    try {
      area.select();
      if (!doc.execCommand("copy")) throw new Error("copy command refused");
    } finally {
      area.remove();
    }
  }

  /** Copies text, toasting okMsg (default "已复制") or, when every way failed, failMsg. */
  async function copyText(text, okMsg, failMsg) {
    const value = text === null || text === undefined ? "" : String(text);
    const done = () => { toast(okMsg || "已复制"); return true; };
    const host = window.QM_HOST;
    if (host && host.clipboard && host.clipboard.writeText) {
      try { await host.clipboard.writeText(value); return done(); } catch (_) { /* next way */ }
    }
    const nav = window.navigator && window.navigator.clipboard;
    if (nav && nav.writeText) {
      try { await nav.writeText(value); return done(); } catch (_) { /* next way */ }
    }
    try {
      copyByCommand(value);
      return done();
    } catch (e) {
      console.warn("[ui] copy", e);
      toast(failMsg || COPY_FAILED);
      return false;
    }
  }

  function resolveAssetUrl(path) {
    const p = path === null || path === undefined ? "" : String(path).trim();
    if (!p) return null;
    if (/^https?:\/\//i.test(p)) return p;
    const cloud = window.QM_CLOUD;
    let base = "";
    if (cloud) {
      try { base = (cloud.getEnv && cloud.getEnv()) || cloud.DEFAULT_ENV || ""; } catch (_) { base = ""; }
    }
    const origin = String(base).trim().replace(/\/api\/?$/, "");
    if (!origin) return null;
    return origin + (p.charAt(0) === "/" ? "" : "/") + p;
  }

  window.QM_UI = {
    html, trusted, Markup,
    esc, q, qa, el, clear,
    icon, iconForEmoji,
    toast, confirm, openModal, empty,
    focusTrail, refocus, keepFocus, fieldError, fromKeyboard: () => viaKeyboard,
    pad2, fmtDate, todayStr, dateOnly, parseDate, fmtClock, parseClock, weekdayCn, weekdayFull,
    daysBetween, futureDateLabel, futureDateShort, friendlyTime, dotDate, cnDate, fmtDateTime,
    maskPhone, numericShortId,
    lunarToSolar, lunarYearOf, lunarMonthDayCn, festivalName, termName, lunarDayLabel,
    chineseDayLabel, getCalendarBadge, dayLabelInfo, holidayOf, restMark,
    copyText, resolveAssetUrl,
  };
})();
