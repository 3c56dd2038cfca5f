(function () {
  "use strict";
  // Long lists drawn from markup: a redraw keeps every element whose markup did not change, so a
  // redraw after one change touches one element (and the focus stays where it was), and the rows
  // beyond the first page are added when the "more" button scrolls near.
  //
  //   patch(container, markups)   makes the container's children the elements of `markups` (one
  //                               root element each, in order, strings or QM_UI.html results),
  //                               reusing unchanged ones.
  //   showMore(view, page, rows, draw)
  //                               lets `view.shown` grow by a page and draws; pressed from the
  //                               keyboard, the focus goes on to the first new row `rows` selects.
  //   revealer(scope, onSeen)     → { watch(button) }: calls onSeen when the button comes within
  //                               400 px of the view; one observer per scope, released with it.

  const drawn = new WeakMap(); // element → the markup it was made from

  function patch(container, items) {
    const markups = items.map(String); // html`…` results compare by their text
    const spare = new Map(); // markup → elements drawn from it that may be reused
    for (const el of container.children) {
      const m = drawn.get(el);
      if (m === undefined) continue;
      if (!spare.has(m)) spare.set(m, []);
      spare.get(m).push(el);
    }
    if (!spare.size) {
      // Nothing to keep: one parse for the whole list.
      container.innerHTML = markups.join("");
      [...container.children].forEach((el, i) => drawn.set(el, markups[i]));
      return;
    }
    const tpl = document.createElement("template");
    markups.forEach((m, i) => {
      let el = spare.has(m) ? spare.get(m).shift() : null;
      if (!el) {
        tpl.innerHTML = m;
        el = tpl.content.firstElementChild;
        drawn.set(el, m);
      }
      const at = container.children[i] || null;
      if (at !== el) container.insertBefore(el, at);
    });
    while (container.children.length > markups.length) container.lastElementChild.remove();
  }

  function showMore(view, page, rows, draw) {
    const pressed = document.activeElement && document.activeElement.dataset.act === "more";
    const first = view.shown;
    view.shown += page;
    draw();
    const next = pressed ? view.body.querySelectorAll(rows)[first] : null;
    const control = next && next.querySelector("[data-act]");
    if (control) control.focus();
  }

  function revealer(scope, onSeen) {
    let observer = null;
    return {
      watch(button) {
        if (observer) observer.disconnect();
        if (!button || typeof window.IntersectionObserver !== "function" || scope.disposed) return;
        if (!observer) {
          observer = new window.IntersectionObserver((entries) => {
            if (entries.some((e) => e.isIntersecting)) onSeen();
          }, { rootMargin: "400px" });
          scope.own(observer);
        }
        observer.observe(button);
      },
    };
  }

  window.QM_LISTS = Object.freeze({ patch, showMore, revealer });
})();
