(function () {
  "use strict";
  // The floating ball's own page: paints the state the main window pushes (the event `qm:ball`,
  // and the record `qimu_ball_state` it can read at once and every 4 s), lets the window manager
  // move the window once a press moves, and asks the main window to show itself on a click. The
  // page may only emit that request, listen and drag its own window: it never touches the main
  // window itself.

  const V = window.QM_BALL_VIEW;
  const KEY = "qimu_ball_state";
  const POLL_MS = 4000;

  let ball = null;
  let label = null;
  let mode = "count";
  let shown = {}; // what is painted now
  let staleMark = null; // records up to this `at` are shown without their timer
  let press = null; // { x, y, moved } in screen pixels while the primary button is held

  const host = () => window.QM_HOST || null;

  function stored() {
    return V.parse(window.QM_LOCAL.text(KEY));
  }

  function fit() {
    label.style.fontSize = V.fontSize(window.innerWidth, window.innerHeight, mode) + "px";
  }

  /** Paints a state record; a missing one leaves the ball as it is. */
  function paint(state) {
    const d = V.display(V.trusted(state, staleMark));
    if (!d) return;
    // The running stopwatch repaints every second: only what changed is written.
    if (d.brand !== shown.brand) ball.style.backgroundColor = d.brand;
    if (d.text !== shown.text) label.textContent = d.text;
    if (d.tip !== shown.tip) {
      ball.title = d.tip;
      ball.setAttribute("aria-label", d.tip);
    }
    if (d.mode !== mode) {
      ball.classList.toggle("timer", d.mode === "timer");
      mode = d.mode;
      fit();
    }
    shown = d;
  }

  function openMain() {
    const h = host();
    if (!h || !h.event) return;
    h.event.emit("qm:ball-open-main", {}).catch((e) => console.warn("[ball] open main", e));
  }

  function release() {
    press = null;
    ball.classList.remove("pressed");
  }

  function onDown(e) {
    if (e.button !== 0) return;
    e.preventDefault();
    press = { x: e.screenX, y: e.screenY, moved: false };
    ball.classList.add("pressed");
  }

  function onMove(e) {
    if (!press || press.moved) return;
    if (!V.isDrag(e.screenX - press.x, e.screenY - press.y)) return;
    press.moved = true;
    // The window manager takes the pointer from here and may keep the button release to itself.
    ball.classList.remove("pressed");
    const h = host();
    if (h && h.window) h.window.current().startDragging().catch((err) => console.warn("[ball] drag", err));
  }

  function onUp() {
    if (!press) return;
    const clicked = !press.moved;
    release();
    if (clicked) openMain();
  }

  function onKey(e) {
    if (e.key !== "Enter" && e.key !== " ") return;
    e.preventDefault();
    openMain();
  }

  function start() {
    ball = document.getElementById("ball");
    label = document.getElementById("ball-text");
    if (!ball || !label) return;
    const first = stored();
    staleMark = V.staleMark(first, Date.now());
    paint(first);
    fit();

    ball.addEventListener("mousedown", onDown);
    ball.addEventListener("keydown", onKey);
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    window.addEventListener("blur", release);
    window.addEventListener("resize", fit);
    document.addEventListener("contextmenu", (e) => e.preventDefault());

    const h = host();
    if (h && h.event) {
      h.event.listen("qm:ball", (event) => paint(event && event.payload))
        .catch((e) => console.warn("[ball] listen", e));
    }
    window.setInterval(() => paint(stored()), POLL_MS);
  }

  window.QM_BALL_PAGE = { start, paint };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
