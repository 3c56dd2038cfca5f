(function () {
  "use strict";
  // The statistics' line charts as SVG markup: a smooth curve through one point per bucket, the
  // area beneath it fading out, grid lines on the three-step scale, thinned bucket labels, and a
  // marker with a tip for the bucket under the pointer (or chosen with the arrow keys).

  const W = 560;
  const H = 200;
  const PAD = { left: 40, right: 16, top: 14, bottom: 30 };
  const MAX_LABELS = 8;

  const plotW = W - PAD.left - PAD.right;
  const plotH = H - PAD.top - PAD.bottom;
  const bottom = PAD.top + plotH;
  const r1 = (v) => Math.round(v * 10) / 10;

  /** Horizontal position of bucket i of n, in the chart's own units. */
  function xAt(i, n) {
    return r1(n > 1 ? PAD.left + (i * plotW) / (n - 1) : PAD.left + plotW / 2);
  }

  /** The bucket nearest to a horizontal position in the chart's own units. */
  function nearest(x, n) {
    if (n <= 1) return 0;
    return Math.max(0, Math.min(n - 1, Math.round(((x - PAD.left) * (n - 1)) / plotW)));
  }

  /** The curve: each segment's two control points sit at the horizontal midpoint, each at its own end's height. */
  function curve(points) {
    return points.map(([x, y], i) => {
      if (i === 0) return `M${x} ${y}`;
      const [px, py] = points[i - 1];
      const mx = r1((px + x) / 2);
      return `C${mx} ${py} ${mx} ${y} ${x} ${y}`;
    }).join(" ");
  }

  /**
   * markup({ id, title, color, unit, values, labels }) → html fragment of one chart card.
   * `id` names the gradient; it must be unique in the page.
   */
  function markup({ id, title, color, unit, values, labels }) {
    const { html } = window.QM_UI;
    const { top, ticks } = window.QM_POMO_STATS.scale(Math.max(0, ...values));
    const n = values.length;
    const yAt = (v) => r1(bottom - (v / top) * plotH);
    const points = values.map((v, i) => [xAt(i, n), yAt(v)]);
    const line = curve(points);
    const area = n ? `${line} L${points[n - 1][0]} ${bottom} L${points[0][0]} ${bottom} Z` : "";
    const every = Math.max(1, Math.ceil(n / MAX_LABELS));
    const summary = values.map((v, i) => `${labels[i]} ${v}${unit}`).join("，");
    return html`<section class="pomo-chart card" data-chart="${id}" data-unit="${unit}">
      <h3 class="pomo-chart-title">${title}</h3>
      <div class="pomo-chart-box" tabindex="0" role="img" aria-label="${title}：${summary}">
        <svg viewBox="0 0 ${W} ${H}" preserveAspectRatio="xMidYMid meet" aria-hidden="true">
          <defs><linearGradient id="pomo-grad-${id}" x1="0" y1="0" x2="0" y2="1">
            <stop offset="0" stop-color="${color}" stop-opacity="0.28"></stop>
            <stop offset="1" stop-color="${color}" stop-opacity="0.02"></stop>
          </linearGradient></defs>
          ${ticks.map((t) => html`<line class="pomo-grid" x1="${PAD.left}" x2="${W - PAD.right}" y1="${yAt(t)}" y2="${yAt(t)}"></line>
            <text class="pomo-axis" x="${PAD.left - 8}" y="${yAt(t) + 4}" text-anchor="end">${t}</text>`)}
          <path class="pomo-area" d="${area}" fill="url(#pomo-grad-${id})"></path>
          <path class="pomo-line" d="${line}" stroke="${color}"></path>
          <line class="pomo-marker" x1="0" x2="0" y1="${PAD.top}" y2="${bottom}" visibility="hidden"></line>
          ${points.map(([x, y]) => html`<circle class="pomo-dot" cx="${x}" cy="${y}" r="3.5" stroke="${color}"></circle>`)}
          ${labels.map((l, i) => (i % every === 0
            ? html`<text class="pomo-axis" x="${xAt(i, n)}" y="${H - 8}" text-anchor="middle">${l}</text>` : ""))}
        </svg>
        <div class="pomo-tip" hidden></div>
      </div>
    </section>`;
  }

  /**
   * Shows the marker and tip of bucket i in a drawn chart (`box` is its .pomo-chart-box);
   * i < 0 hides them.
   */
  function showTip(box, i, labels, values, unit) {
    const marker = box.querySelector(".pomo-marker");
    const tip = box.querySelector(".pomo-tip");
    if (!marker || !tip) return;
    if (i < 0 || i >= values.length) {
      marker.setAttribute("visibility", "hidden");
      tip.hidden = true;
      return;
    }
    const x = xAt(i, values.length);
    marker.setAttribute("x1", x);
    marker.setAttribute("x2", x);
    marker.setAttribute("visibility", "visible");
    tip.innerHTML = window.QM_UI.html`<b>${labels[i]}</b> ${values[i]}${unit}`;
    tip.hidden = false;
    // The tip sits over the marker; near an edge it leans inwards so it stays inside the chart.
    const share = x / W;
    tip.style.left = (share * 100).toFixed(2) + "%";
    tip.dataset.edge = share < 0.2 ? "start" : share > 0.8 ? "end" : "";
  }

  /** The bucket under a pointer event over a drawn chart. */
  function bucketAt(box, clientX, n) {
    const svg = box.querySelector("svg");
    const rect = svg ? svg.getBoundingClientRect() : null;
    if (!rect || !rect.width) return -1;
    // The drawing keeps its proportions inside the box: find its own width there.
    const scale = Math.min(rect.width / W, rect.height / H || Infinity);
    const left = rect.left + (rect.width - W * scale) / 2;
    return nearest((clientX - left) / scale, n);
  }

  window.QM_POMO_CHART = { markup, showTip, bucketAt, xAt, nearest, curve, W, H };
})();
