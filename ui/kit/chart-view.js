(function () {
  "use strict";
  // Charts drawn as SVG markup from the geometry of QM_CHART: a line chart with grid, curve, area
  // fade, ringed dots and a hover tip that the keyboard reaches too (focus the chart, then arrow
  // keys), a donut and a small ring. Colours come from the caller; text colours from the page's
  // tokens, so both appearances work. bind(root, scope) makes every line chart under root answer
  // the pointer and the keyboard.

  const C = () => window.QM_CHART;
  const html = (...a) => window.QM_UI.html(...a);
  let gradients = 0; // gradient ids must be unique in the page

  const r2 = (n) => Math.round(n * 100) / 100;

  /**
   * line({ title, labels, subs, values, color, area, unit, steps, height, fade, unitSpace }) →
   * markup. `labels` and `subs` are the buckets' two caption lines; `unit` follows the value in
   * the tip, after a space unless `unitSpace` is false ("4个"). `height` flattens the drawing
   * (240 by default); `fade` is the area's opacity at the top (0.25), fading to 0.02 at the axis.
   */
  function line(o) {
    const labels = o.labels || [];
    const subs = o.subs || [];
    const g = C().lineChart(o.values || [], { steps: o.steps || 3, height: o.height });
    const { margin } = g;
    const shown = C().shownLabels(labels);
    const gid = "qc-fade-" + ++gradients;
    const series = {
      x: g.points.map((p) => r2(p.x)),
      y: g.points.map((p) => r2(p.y)),
      labels: labels.map((l, i) => [l, subs[i]].filter(Boolean).join(" ")),
      values: g.points.map((p) => p.value),
      unit: o.unit ? (o.unitSpace === false ? "" : " ") + o.unit : "",
      height: g.height,
    };
    const grid = g.grid.map((t) => html`<line class="qc-grid" x1="${margin.left}" x2="${g.width - margin.right}" y1="${t.y}" y2="${t.y}"/>
      <text class="qc-axis" x="${margin.left - 8}" y="${t.y + 4}" text-anchor="end">${t.value}</text>`);
    const captions = shown.map((l, i) => (l ? html`<text class="qc-axis" x="${series.x[i]}" y="${g.bottom + 18}" text-anchor="middle">${l}</text>
      ${subs[i] ? html`<text class="qc-axis qc-sub" x="${series.x[i]}" y="${g.bottom + 30}" text-anchor="middle">${subs[i]}</text>` : ""}` : ""));
    const dots = g.points.map((p) => html`<circle class="qc-dot" cx="${r2(p.x)}" cy="${r2(p.y)}" r="3.2" stroke="${o.color}"/>`);
    const area = o.area ? html`<defs><linearGradient id="${gid}" x1="0" y1="0" x2="0" y2="1">
        <stop offset="0" stop-color="${o.color}" stop-opacity="${o.fade || 0.25}"/><stop offset="1" stop-color="${o.color}" stop-opacity="0.02"/>
      </linearGradient></defs><path d="${g.area}" fill="url(#${gid})" stroke="none"/>` : "";
    return html`<div class="qc-line" tabindex="0" role="group" aria-label="${o.title}（方向键逐项查看）" data-series="${JSON.stringify(series)}">
      <svg viewBox="0 0 ${g.width} ${g.height}" aria-hidden="true" focusable="false">
        ${grid}${area}
        <path class="qc-curve" d="${g.line}" stroke="${o.color}"/>
        <line class="qc-marker" x1="0" x2="0" y1="${margin.top}" y2="${g.bottom}" visibility="hidden"/>
        ${dots}${captions}
      </svg>
      <div class="qc-tip" role="status" hidden></div>
    </div>`;
  }

  /** A donut of parts { value, color } laid clockwise from twelve o'clock, with centre texts. */
  function donut(o) {
    const r = 46;
    const parts = o.parts || [];
    const segs = C().segments(parts.map((p) => p.value)).map((s) => {
      const d = C().arcDash(s.from, s.to, r);
      return html`<circle cx="60" cy="60" r="${r}" stroke="${parts[s.index].color}" stroke-dasharray="${d.dasharray}"
        stroke-dashoffset="${d.dashoffset}" transform="rotate(-90 60 60)"/>`;
    });
    return html`<svg class="qc-donut" viewBox="0 0 120 120" role="img" aria-label="${o.label}">
      <circle class="qc-track" cx="60" cy="60" r="${r}"/>${segs}
      <text class="qc-center" x="60" y="60" text-anchor="middle">${o.center}</text>
      <text class="qc-center-sub" x="60" y="77" text-anchor="middle">${o.caption}</text>
    </svg>`;
  }

  /** A small ring filled to `fraction` of the circle (at most all of it), with a centre text. */
  function ring(o) {
    const r = 26;
    const f = Math.max(0, Math.min(1, Number(o.fraction) || 0));
    const d = C().arcDash(0, f, r);
    return html`<svg class="qc-ring" viewBox="0 0 64 64" role="img" aria-label="${o.label}">
      <circle class="qc-track" cx="32" cy="32" r="${r}"/>
      ${f > 0 ? html`<circle cx="32" cy="32" r="${r}" stroke="${o.color}" stroke-dasharray="${d.dasharray}" stroke-dashoffset="0" transform="rotate(-90 32 32)"/>` : ""}
      <text class="qc-ring-text" x="32" y="36" text-anchor="middle">${o.text}</text>
    </svg>`;
  }

  // ---- hover and keyboard -----------------------------------------------------------------------

  function seriesOf(box) {
    if (!box.__qcSeries) {
      try {
        box.__qcSeries = JSON.parse(box.dataset.series);
      } catch (_) {
        box.__qcSeries = { x: [], y: [], labels: [], values: [], unit: "" };
      }
    }
    return box.__qcSeries;
  }

  /** Shows the marker and the tip at bucket i (null hides them). */
  function show(box, i) {
    const s = seriesOf(box);
    const marker = box.querySelector(".qc-marker");
    const tip = box.querySelector(".qc-tip");
    const dots = box.querySelectorAll(".qc-dot");
    dots.forEach((d) => d.classList.remove("on"));
    if (i === null || !s.x.length) {
      marker.setAttribute("visibility", "hidden");
      tip.hidden = true;
      delete box.dataset.at;
      return;
    }
    box.dataset.at = String(i);
    marker.setAttribute("x1", s.x[i]);
    marker.setAttribute("x2", s.x[i]);
    marker.setAttribute("visibility", "visible");
    if (dots[i]) dots[i].classList.add("on");
    tip.innerHTML = html`<b>${s.labels[i] || String(i + 1)}</b> ${s.values[i]}${s.unit}`;
    tip.hidden = false;
    const { WIDTH, HEIGHT } = C();
    tip.style.left = (s.x[i] / WIDTH) * 100 + "%";
    tip.style.top = (s.y[i] / (s.height || HEIGHT)) * 100 + "%";
    tip.classList.toggle("flip", s.x[i] > WIDTH * 0.7);
  }

  function bind(root, scope) {
    const boxOf = (e) => (e.target && e.target.closest ? e.target.closest(".qc-line") : null);
    scope.on(root, "pointermove", (e) => {
      const box = boxOf(e);
      if (!box) return;
      const svg = box.querySelector("svg");
      const rect = svg.getBoundingClientRect();
      if (!rect.width) return;
      const x = ((e.clientX - rect.left) / rect.width) * C().WIDTH;
      show(box, C().nearestIndex(x, seriesOf(box).x.length));
    });
    scope.on(root, "pointerout", (e) => {
      const box = boxOf(e);
      if (box && !box.contains(e.relatedTarget) && document.activeElement !== box) show(box, null);
    });
    scope.on(root, "focusin", (e) => {
      const box = boxOf(e);
      if (box && e.target === box && box.dataset.at === undefined) show(box, 0);
    });
    scope.on(root, "focusout", (e) => {
      const box = boxOf(e);
      if (box && e.target === box) show(box, null);
    });
    scope.on(root, "keydown", (e) => {
      const box = boxOf(e);
      if (!box || e.target !== box) return;
      const n = seriesOf(box).x.length;
      const at = box.dataset.at === undefined ? 0 : Number(box.dataset.at);
      const next = { ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: n - 1 }[e.key];
      if (next === undefined) {
        if (e.key === "Escape" && box.dataset.at !== undefined) show(box, null);
        return;
      }
      e.preventDefault();
      show(box, Math.max(0, Math.min(n - 1, next)));
    });
  }

  window.QM_CHART_VIEW = { line, donut, ring, bind, show };
})();
