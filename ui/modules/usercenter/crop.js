(function () {
  "use strict";
  // Geometry of the avatar crop: a picture of w × h pixels shown at scale s in a 280 × 280
  // viewport, its top-left corner at (left, top). The scale runs from the one at which the picture
  // just covers the viewport to three times that, and every change is clamped so that the picture
  // always covers the whole viewport — the round avatar never shows empty space.

  const VIEW = 280;
  const MAX_SIDE = 640; // pictures are scaled down to this before cropping
  const OUT = 512; // side of the uploaded PNG
  const WHEEL = 1.08;

  /** The size a picture is scaled to before cropping: its longer side at most 640 px. */
  function fitted(width, height) {
    const k = Math.min(1, MAX_SIDE / Math.max(width, height));
    return { width: Math.max(1, Math.round(width * k)), height: Math.max(1, Math.round(height * k)) };
  }

  function clampNum(v, lo, hi) {
    return Math.min(hi, Math.max(lo, v));
  }

  /** Keeps the picture over the whole viewport. */
  function clamp(st) {
    const left = clampNum(st.left, VIEW - st.w * st.s, 0);
    const top = clampNum(st.top, VIEW - st.h * st.s, 0);
    return { ...st, left, top };
  }

  /** The starting view: the smallest scale, the picture centred. */
  function start(w, h) {
    const sMin = Math.max(VIEW / w, VIEW / h);
    return clamp({ w, h, sMin, sMax: 3 * sMin, s: sMin, left: (VIEW - w * sMin) / 2, top: (VIEW - h * sMin) / 2 });
  }

  function drag(st, dx, dy) {
    return clamp({ ...st, left: st.left + dx, top: st.top + dy });
  }

  /** Scales to `s` (within the limits) keeping the picture point under (px, py) in place. */
  function zoomTo(st, s, px = VIEW / 2, py = VIEW / 2) {
    const next = clampNum(s, st.sMin, st.sMax);
    const ix = (px - st.left) / st.s;
    const iy = (py - st.top) / st.s;
    return clamp({ ...st, s: next, left: px - ix * next, top: py - iy * next });
  }

  /** One wheel step: upward (negative deltaY) zooms in by 1.08, downward out. */
  function wheel(st, deltaY, px, py) {
    if (!deltaY) return st;
    return zoomTo(st, deltaY < 0 ? st.s * WHEEL : st.s / WHEEL, px, py);
  }

  function sliderOf(st) {
    if (st.sMax === st.sMin) return 0;
    return Math.round(((st.s - st.sMin) / (st.sMax - st.sMin)) * 100);
  }

  /** The slider (0 … 100) sets the scale linearly, around the viewport's centre. */
  function fromSlider(st, value) {
    const v = clampNum(Number(value) || 0, 0, 100);
    return zoomTo(st, st.sMin + ((st.sMax - st.sMin) * v) / 100);
  }

  /** The square around the circle, in picture pixels: { x, y, side }. */
  function square(st) {
    const half = VIEW / 2 / st.s;
    const cx = (VIEW / 2 - st.left) / st.s;
    const cy = (VIEW / 2 - st.top) / st.s;
    return { x: cx - half, y: cy - half, side: 2 * half };
  }

  window.QM_UC_CROP = { VIEW, MAX_SIDE, OUT, WHEEL, fitted, start, clamp, drag, zoomTo, wheel, sliderOf, fromSlider, square };
})();
