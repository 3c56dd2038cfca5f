/* Horizontal gestures that page the calendar: a sideways wheel (two-finger swipe on a touchpad)
 * and a sideways drag. Each answers +1 (next period), −1 (previous) or 0 (not a page turn). */
(function () {
  "use strict";

  const WHEEL_GAP_MS = 300; // a pause longer than this starts a new swipe
  const WHEEL_PX = 35;
  const DRAG_PX = 60;

  /** A wheel tracker for one view: feed it every wheel event's deltas and time stamp. Mostly
   * vertical events reset the sum and are left to normal scrolling. */
  function wheelTracker() {
    let sum = 0;
    let last = -Infinity;
    return function onWheel(dx, dy, time) {
      if (time - last > WHEEL_GAP_MS) sum = 0;
      last = time;
      if (!(Math.abs(dx) > Math.abs(dy))) {
        sum = 0;
        return 0;
      }
      sum += dx;
      if (Math.abs(sum) <= WHEEL_PX) return 0;
      const dir = sum > 0 ? 1 : -1; // content pushed left: the next period
      sum = 0;
      return dir;
    };
  }

  /** A finished primary-button drag: to the right goes back, to the left goes on. */
  function dragDirection(dx, dy) {
    if (Math.abs(dx) <= DRAG_PX || Math.abs(dx) <= Math.abs(dy)) return 0;
    return dx > 0 ? -1 : 1;
  }

  window.QM_CAL_GESTURES = Object.freeze({ wheelTracker, dragDirection });
})();
