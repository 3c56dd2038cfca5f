(function () {
  "use strict";
  // What the floating ball shows for a state record, without touching the page: the text, its
  // tooltip, the colour, the font size for the window's size, which records are too old to trust
  // and when a press becomes a drag. The ball page (ball-page.js) paints what this answers.

  const DEFAULT_BRAND = "#5900FE";
  const DEFAULT_SIDE = 56;
  const STALE_TIMER_MS = 15000; // a timer older than this at start-up is left over from an earlier run
  const DRAG_PX = 4; // a press that moves further than this is a drag, not a click
  const HINT = "按住可以拖走，点一下打开栖木待办";

  const { isObj } = window.QM_VALUES;

  /** The record as stored under `qimu_ball_state`, or null when it is missing or unreadable. */
  function parse(text) {
    if (typeof text !== "string" || !text) return null;
    try {
      const v = JSON.parse(text);
      return isObj(v) ? v : null;
    } catch (_) {
      return null;
    }
  }

  const timerOn = (state) => isObj(state) && isObj(state.timer) && state.timer.on === true;

  /**
   * At start-up: a record that shows a timer and was pushed more than 15 s ago belongs to a run
   * that is over (the main page pushes a running stopwatch every second). Answers the `at` up to
   * which records are not trusted with a timer, or null when the record is fine.
   */
  function staleMark(state, now) {
    if (!timerOn(state)) return null;
    const at = Number(state.at);
    if (!Number.isFinite(at)) return -Infinity;
    return now - at > STALE_TIMER_MS ? at : null;
  }

  /** The record as it may be shown: without its timer unless it is newer than the stale mark, so
   * the left-over timer stays away until the main page pushes a fresh state. */
  function trusted(state, mark) {
    if (mark === null || mark === undefined || !timerOn(state) || Number(state.at) > mark) return state;
    const rest = { ...state };
    delete rest.timer;
    return rest;
  }

  /** The number the ball shows: a count that is not a number reads 0, never below 0. */
  function countOf(state) {
    const n = Number(state.count);
    return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
  }

  /**
   * display(state) → null (paint nothing) or { mode: "timer" | "count", text, tip, brand }.
   */
  function display(state) {
    if (!isObj(state)) return null;
    const brand = typeof state.brand === "string" && state.brand.trim() ? state.brand.trim() : DEFAULT_BRAND;
    if (timerOn(state)) {
      const t = state.timer;
      const text = typeof t.text === "string" && t.text ? t.text : "00:00";
      const status = t.running === true ? "（进行中）" : "（已暂停 / 已归零）";
      return { mode: "timer", text, tip: `正时钟计时 ${text}${status}\n${HINT}`, brand };
    }
    const n = countOf(state);
    const list = state.source === "current" ? "当前清单" : "智能清单";
    return { mode: "count", text: n > 99 ? "99+" : String(n), tip: `${list}未完成 ${n} 条\n${HINT}`, brand };
  }

  /** Font size in pixels for a ball of `width` × `height` showing `mode`. */
  function fontSize(width, height, mode) {
    const sides = [Number(width), Number(height)].filter((v) => Number.isFinite(v) && v > 0);
    const s = sides.length ? Math.min(...sides) : DEFAULT_SIDE;
    return Math.max(10, Math.round(s * (mode === "timer" ? 0.24 : 0.36)));
  }

  /** Whether a press that has moved by (dx, dy) screen pixels is a drag. */
  function isDrag(dx, dy) {
    return Math.abs(dx) + Math.abs(dy) > DRAG_PX;
  }

  window.QM_BALL_VIEW = {
    parse, staleMark, trusted, display, fontSize, isDrag,
    DEFAULT_BRAND, STALE_TIMER_MS, DRAG_PX,
  };
})();
