/* Geometry of the small charts (line charts, rings, donuts) used by the statistics views. Pure
 * numbers and SVG path strings: the views decide colours and markup. A line chart lives in a
 * drawing space 560 wide (240 high unless a view asks for a flatter one) that the SVG view box
 * scales, so it stays crisp at every text size. */
(function () {
  "use strict";

  const WIDTH = 560;
  const HEIGHT = 240;
  const MARGIN = { left: 38, right: 14, top: 14, bottom: 30 };
  const MAX_LABELS = 8;

  /** The smallest of p, 2p, 5p and 10p not below v, where p is the power of ten not above v (v ≥ 1). */
  function niceStep(value) {
    const v = Math.max(Number(value) || 0, 1);
    let p = Math.pow(10, Math.floor(Math.log10(v)));
    if (p * 10 <= v) p *= 10; // log10 may land just below a whole power
    if (p > v) p /= 10;
    return [1, 2, 5, 10].find((m) => m * p >= v) * p;
  }

  /** Vertical scale with `steps` grid steps over the largest value (an empty chart gives 0 … steps). */
  function scale(values, steps = 3) {
    const largest = values.reduce((m, v) => (Number.isFinite(v) && v > m ? v : m), 0);
    const step = niceStep(Math.max(largest, 1) / steps);
    const ticks = Array.from({ length: steps + 1 }, (_, k) => k * step);
    return { step, top: steps * step, ticks };
  }

  /** Every how many buckets a label is printed, so that at most about eight fit under the axis. */
  function labelStride(n) {
    return Math.max(1, Math.ceil(n / MAX_LABELS));
  }

  /**
   * The labels printed under the axis, index-aligned with the buckets. Thinning applies when every
   * bucket has a label; a series that already labels only some buckets (days 1, 5, 10 … of a
   * month) has done its own thinning and prints those as they are.
   */
  function shownLabels(labels) {
    if (labels.some((l) => !l)) return labels.map((l) => l || "");
    const stride = labelStride(labels.length);
    return labels.map((l, i) => (i % stride === 0 ? l : ""));
  }

  const round2 = (n) => Math.round(n * 100) / 100;

  /** A curve through the points whose control points sit at the horizontal midpoints. */
  function smoothPath(points) {
    if (!points.length) return "";
    let d = `M${round2(points[0].x)} ${round2(points[0].y)}`;
    for (let i = 1; i < points.length; i++) {
      const a = points[i - 1];
      const b = points[i];
      const mx = round2((a.x + b.x) / 2);
      d += ` C${mx} ${round2(a.y)} ${mx} ${round2(b.y)} ${round2(b.x)} ${round2(b.y)}`;
    }
    return d;
  }

  /**
   * Everything a line chart needs: the points, the curve, the area below it, the grid lines with
   * their labels and the x position of each bucket (for the printed labels and the hover marker).
   * Options: `steps` grid steps (3), `height` of the drawing space (240; the width stays 560).
   */
  function lineChart(values, options = {}) {
    const steps = options.steps || 3;
    const height = options.height || HEIGHT;
    const { step, top, ticks } = scale(values, steps);
    const plotW = WIDTH - MARGIN.left - MARGIN.right;
    const plotH = height - MARGIN.top - MARGIN.bottom;
    const bottom = MARGIN.top + plotH;
    const n = values.length;
    const xAt = (i) => MARGIN.left + (n > 1 ? (i * plotW) / (n - 1) : plotW / 2);
    const yAt = (v) => bottom - ((Number.isFinite(v) ? v : 0) / top) * plotH;
    const points = values.map((v, i) => ({ x: xAt(i), y: yAt(v), value: Number.isFinite(v) ? v : 0 }));
    const line = smoothPath(points);
    const area = points.length
      ? `${line} L${round2(points[n - 1].x)} ${bottom} L${round2(points[0].x)} ${bottom} Z`
      : "";
    const grid = ticks.map((value) => ({ value, y: round2(yAt(value)) }));
    return { width: WIDTH, height, margin: MARGIN, step, top, bottom, points, line, area, grid };
  }

  /** Index of the bucket nearest to x (in drawing-space units) among n buckets. */
  function nearestIndex(x, n) {
    if (n <= 1) return 0;
    const plotW = WIDTH - MARGIN.left - MARGIN.right;
    const i = Math.round(((x - MARGIN.left) / plotW) * (n - 1));
    return Math.min(n - 1, Math.max(0, i));
  }

  /**
   * Segments of a ring or donut as fractions of a turn, clockwise from twelve o'clock, each in
   * proportion to its share of the total. A zero total gives no segments (only the track shows).
   */
  function segments(values) {
    const clean = values.map((v) => (Number.isFinite(v) && v > 0 ? v : 0));
    const total = clean.reduce((s, v) => s + v, 0);
    if (!total) return [];
    let from = 0;
    const out = [];
    clean.forEach((v, index) => {
      if (!v) return;
      const to = from + v / total;
      out.push({ index, from, to });
      from = to;
    });
    return out;
  }

  /**
   * Stroke dash values that draw the arc from `from` to `to` (fractions of a turn) on a circle of
   * radius r rotated to start at twelve o'clock.
   */
  function arcDash(from, to, r) {
    const c = 2 * Math.PI * r;
    const len = Math.max(0, Math.min(1, to) - Math.max(0, from)) * c;
    return { dasharray: `${round2(len)} ${round2(c - len + 0.01)}`, dashoffset: round2(-from * c) };
  }

  window.QM_CHART = { WIDTH, HEIGHT, MARGIN, niceStep, scale, labelStride, shownLabels, smoothPath, lineChart, nearestIndex, segments, arcDash };
})();
