(function () {
  "use strict";
  // The daily quote (module `quote`): one sentence with its picture, likes and comments keyed by
  // its text, "换一句" (the server's random sentence, else a local one: switching never fails in
  // the user's eyes) and the user's own contributions. The first frame comes from the cached last
  // sentence, so the page never waits for the network.

  const COOLDOWN_MS = 600;
  const FADE_OUT_MS = 260;
  const FADE_IN_MS = 400;
  const PAGE = 50; // comments and contributions drawn at a time

  const R = () => window.QM_QUOTE_RULES;
  const D = () => window.QM_QUOTE_DIALOGS;


  function cloud() {
    const c = window.QM_CLOUD;
    try {
      return c && c.isConfigured() ? c : null;
    } catch (_) {
      return null;
    }
  }

  const field = (name) => window.QM_STORE.field(name);

  function open() {
    if (window.QM_SHELL) window.QM_SHELL.go("quote");
  }

  function mount(body, api) {
    const { scope } = api;
    const U = window.QM_UI;
    const v = {
      quote: R().readCached(window.QM_LOCAL.text(R().CACHE_KEY)),
      loading: false,
      switching: false,
      fadeIn: false,
      lastSwitch: -Infinity,
      noticed: false, // the daily-limit notice, once per visit
      switched: false, // a switch happened in this visit: today's sentence no longer replaces it
      seen: new Set(),
      broken: new Set(), // pictures that failed to load: the built-in one stands in
      draft: "", // the comment being typed survives redraws
      commentLimit: PAGE,
      mineLimit: PAGE,
    };
    v.loading = !v.quote;

    function draw() {
      // The picture element survives a redraw, so a like or a comment does not reload it.
      const picture = body.querySelector(".qt-img");
      window.QM_REDRAW.keepingFocus(body, () => {
        body.innerHTML = window.QM_QUOTE_VIEW.page({
          ...v,
          likes: field("quoteLikes"),
          liked: field("quoteLiked"),
          comments: field("quoteComments"),
          userQuotes: field("userQuotes"),
          now: Date.now(),
        });
      });
      const drawn = body.querySelector(".qt-img");
      if (picture && drawn && picture.getAttribute("src") === drawn.getAttribute("src")) drawn.replaceWith(picture);
    }

    function show(q, fade) {
      v.quote = q;
      v.commentLimit = PAGE;
      v.loading = false;
      window.QM_LOCAL.setText(R().CACHE_KEY, R().toCache(q), "quote"); // the cache is a convenience
      v.fadeIn = !!fade;
      draw();
      if (fade) {
        scope.after(FADE_IN_MS, () => {
          v.fadeIn = false;
          const words = body.querySelector(".qt-fade-in");
          if (words) words.classList.remove("qt-fade-in");
        });
      }
    }

    async function loadToday() {
      const c = cloud();
      let q = null;
      if (c) {
        try {
          q = R().fromToday(await c.getTodayQuote());
        } catch (e) {
          console.warn("[quote] sentence of the day not loaded:", e);
        }
        if (scope.disposed) return;
      }
      v.loading = false;
      if (q && !v.switched) show(q, false);
      else if (!v.quote) show(R().dailyPick(U.todayStr()), false);
      else draw();
    }

    const wait = (ms) => new Promise((resolve) => scope.after(ms, resolve));

    async function switchQuote() {
      const now = Date.now();
      if (v.switching || now - v.lastSwitch < COOLDOWN_MS) return;
      v.switching = true;
      v.switched = true;
      v.lastSwitch = now;
      const current = v.quote;
      if (current) v.seen.add(current.text);
      // Fade the words out and make the button busy without redrawing the card.
      const words = body.querySelector(".qt-words");
      if (words) words.classList.add("qt-fade-out");
      const button = body.querySelector(".qt-switch");
      if (button) {
        const hadFocus = document.activeElement === button;
        button.outerHTML = String(window.QM_QUOTE_VIEW.switchButton(true));
        if (hadFocus) body.querySelector(".qt-switch").focus();
      }
      const c = cloud();
      const asking = c && typeof c.randomQuote === "function"
        ? Promise.resolve().then(() => c.randomQuote()).catch(() => null) : Promise.resolve(null);
      const [answer] = await Promise.all([asking, wait(FADE_OUT_MS)]);
      if (scope.disposed) return;
      const got = R().fromRandom(answer, v.quote);
      let next = got.quote;
      if (!next) {
        if (got.limited && !v.noticed) {
          v.noticed = true;
          U.toast(R().limitNotice(got.limit));
        }
        next = R().localPick(R().pool(field("userQuotes")), v.seen, v.quote && v.quote.text);
      }
      v.switching = false;
      if (next) show(next, true);
      else draw();
    }

    function sendComment() {
      const input = body.querySelector(".qt-input");
      const text = input ? input.value : "";
      if (!v.quote || !text.trim()) return;
      v.draft = "";
      window.QM_ACTIONS.addQuoteComment(v.quote.text, text);
    }

    function contribution(id) {
      return R().contributions(field("userQuotes")).find((u) => u.id === id) || null;
    }

    function more(button) {
      const id = button.dataset.more;
      window.QM_DD.open(button, [{ key: "edit", label: "编辑" }, { key: "delete", label: "删除", danger: true }], {
        onPick(key) {
          const quote = contribution(id);
          if (!quote) return;
          if (key === "edit") D().editor(quote);
          else if (key === "delete") D().remove(quote);
        },
      });
    }

    api.setTop({ title: "每日一句", actions: [{ label: "投稿", icon: "edit", onClick: () => D().editor() }] });
    scope.on(body, "click", (e) => {
      const t = e.target.closest("[data-act],[data-more]");
      if (!t || t.disabled) return;
      if (t.dataset.more) return more(t);
      const act = t.dataset.act;
      if (act === "like" && v.quote) window.QM_ACTIONS.toggleQuoteLike(v.quote.text);
      else if (act === "switch") switchQuote();
      else if (act === "share") {
        if (v.quote) D().share(v.quote);
        else U.toast("句子还没加载好");
      } else if (act === "comment") sendComment();
      else if (act === "more-comments" || act === "more-mine") {
        v[act === "more-comments" ? "commentLimit" : "mineLimit"] += PAGE;
        draw();
      }
    });
    scope.on(body, "input", (e) => {
      if (e.target.classList.contains("qt-input")) v.draft = e.target.value;
    });
    scope.on(body, "keydown", (e) => {
      // An input method's Enter confirms its own text, not the comment.
      if (e.key === "Enter" && !e.isComposing && e.keyCode !== 229 && e.target.classList.contains("qt-input")) {
        e.preventDefault();
        sendComment();
      }
    });
    // A picture that fails to load gives way to the built-in one (error does not bubble).
    scope.on(body, "error", (e) => {
      const img = e.target;
      const src = img.getAttribute && img.getAttribute("src");
      if (!img.classList || !img.classList.contains("qt-img") || src === R().DEFAULT_PICTURE) return;
      v.broken.add(src);
      img.setAttribute("src", R().DEFAULT_PICTURE);
    }, true);
    scope.own(window.QM_STORE.subscribe(draw));
    draw();
    loadToday();
  }

  QM_REGISTRY.attach("quote", { open, mount });
})();
