(function () {
  "use strict";
  // Notes (module `memo`): categories, the note list and a rich-text editor side by side. The
  // synced note holds only plain text (the body other devices show); categories, the category
  // of each note and the rich-text markup stay on this device (QM_MEMO_LOCAL).
  //
  // Saving: typing or a tool marks the note changed and (re)starts a short timer; the note is
  // written when the timer fires, when the title or body loses focus, before another note is
  // opened or created and when the module is left. A note that was only looked at is never
  // written. A store change redraws the categories and the list only, so the caret and unsaved
  // typing survive a sync; when the open note was changed on another device and nothing is
  // pending here, its new text is shown.

  const SAVE_DELAY_MS = 700;
  const PAGE = 40; // cards put into the list at a time; more follow as it scrolls

  // Kept across visits on purpose: the chosen category and sort order.
  const remembered = { cat: "all", sort: "updated" };

  // The mount: its scope, elements, local data and view state. Null while not mounted.
  let view = null;

  const UI = () => window.QM_UI;
  const R = () => window.QM_MEMO_RULES;
  const V = () => window.QM_MEMO_VIEW;
  const memos = () => window.QM_STORE.field("memos");
  const find = (id) => (id ? R().notes(memos()).find((n) => n.id === id) || null : null);
  const mounted = () => !!(view && !view.scope.disposed && view.body.isConnected);
  const $ = (sel) => view.body.querySelector(sel);

  function visibleNotes() {
    return R().visible(memos(), {
      cat: remembered.cat, keyword: view.keyword, sort: remembered.sort, catOf: view.local.catOf,
    });
  }

  function catName(cat) {
    if (cat === R().ALL) return "全部目录";
    const c = view.local.catById(cat);
    return c ? c.name : "";
  }

  // ---- drawing ----

  function renderCats() {
    $(".memo-cats").innerHTML = V().cats(view.local.cats, remembered.cat, R().notes(memos()).length);
  }

  function renderBar() {
    $(".memo-bar").innerHTML = V().bar(view);
    const box = $(".memo-search");
    box.hidden = !view.searchOpen;
    const input = $(".memo-search-input");
    if (input.value !== view.keyword) input.value = view.keyword;
  }

  function renderList() {
    const list = visibleNotes();
    const now = Date.now();
    const box = $(".memo-cards");
    if (!list.length) {
      box.innerHTML = V().emptyList(catName(remembered.cat));
      return;
    }
    const left = list.length - view.shown;
    box.innerHTML = list.slice(0, view.shown).map((n) => V().card(n, view.openId, now)).join("") + V().moreRow(left);
    const more = box.querySelector("[data-act='more']");
    if (!view.observer) return;
    view.observer.disconnect();
    if (more) view.observer.observe(more);
  }

  /** The list starts again from its first page (another category, keyword or order). */
  function firstPage() {
    view.shown = PAGE;
  }

  function showMore() {
    view.shown += PAGE;
    keepFocus(renderList);
  }

  // The "more" row asks for the next page once it scrolls near the list's end.
  function watchMore() {
    if (typeof window.IntersectionObserver !== "function") return;
    view.observer = view.scope.own(new window.IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) showMore();
    }, { root: $(".memo-cards"), rootMargin: "400px" }));
  }

  /** Moves the highlight to the open note's card without drawing the list again. */
  function markOpenCard() {
    for (const li of view.body.querySelectorAll(".memo-card")) {
      const on = li.dataset.id === view.openId;
      li.classList.toggle("on", on);
      const btn = li.querySelector(".memo-card-open");
      if (on) btn.setAttribute("aria-current", "true");
      else btn.removeAttribute("aria-current");
    }
  }

  function renderEditor() {
    if (view.editorScope) view.editorScope.dispose();
    view.editorScope = null;
    view.editor = null;
    const col = $(".memo-editor-col");
    const n = find(view.openId);
    if (!n) {
      view.openId = null;
      view.loaded = null;
      col.innerHTML = V().editor(null);
      return;
    }
    col.innerHTML = V().editor(n, view.local.markupFor(n));
    view.loaded = { title: n.title, body: n.body };
    view.editorScope = view.scope.child("editor");
    view.editor = window.QM_MEMO_EDITOR.bind(col, view.editorScope, { onChange: touch, onLink: openLinkDialog });
    view.editorScope.on(col, "focusout", (e) => {
      if (e.target === view.editor.title || e.target === view.editor.body) save();
    });
  }

  /** Shows the open note's synced title and text again (it was changed on another device),
   * with the caret where it was. */
  function reloadEditor(n) {
    const ed = view.editor;
    const offset = document.activeElement === ed.body ? window.QM_MEMO_EDITOR.caretOffset(ed.body) : -1;
    ed.body.innerHTML = view.local.markupFor(n);
    if (ed.title.value !== n.title) {
      const [from, to] = [ed.title.selectionStart, ed.title.selectionEnd];
      ed.title.value = n.title;
      if (document.activeElement === ed.title) ed.title.setSelectionRange(from, to);
    }
    view.loaded = { title: n.title, body: n.body };
    ed.count();
    if (offset >= 0) window.QM_MEMO_EDITOR.placeCaret(ed.body, offset);
  }

  // ---- saving ----

  function touch() {
    view.dirty = true;
    if (view.cancelTimer) view.cancelTimer();
    view.cancelTimer = view.scope.after(SAVE_DELAY_MS, save);
  }

  function stopTimer() {
    if (view.cancelTimer) view.cancelTimer();
    view.cancelTimer = null;
  }

  /** Writes the open note when it has unsaved changes; a note deleted meanwhile gets nothing. */
  function save() {
    if (!view || !view.dirty || !view.openId || !view.editor) return;
    stopTimer();
    view.dirty = false;
    const id = view.openId;
    if (!find(id)) {
      UI().toast("这条笔记已在别处删除，刚才的改动没有保存");
      return;
    }
    const { title: titleEl, body: bodyEl } = view.editor;
    const title = titleEl.value.trim() || R().UNTITLED;
    const body = window.QM_MEMO_TEXT.project(bodyEl);
    view.local.setMarkup(id, bodyEl.innerHTML, body);
    // Known before the commit, so the store change it causes is not taken for another device's.
    view.loaded = { title, body };
    window.QM_ACTIONS.updateMemo(id, { title, body, updated: Date.now() });
  }

  function onStore() {
    if (!mounted()) return;
    const list = memos();
    if (list === view.memos) return; // another field changed
    view.memos = list;
    scheduleRedraw();
    const n = view.editor ? find(view.openId) : null;
    if (n && !view.dirty && view.loaded && (n.body !== view.loaded.body || n.title !== view.loaded.title)) reloadEditor(n);
  }

  // A store change redraws the two columns a moment later, and not while a mouse button is held
  // in the module: the save that a click's focus change starts must not replace the card or
  // category under the pointer before the click arrives.
  function scheduleRedraw() {
    view.redrawPending = true;
    if (view.holding || view.cancelRedraw) return;
    view.cancelRedraw = view.scope.after(0, flushRedraw);
  }

  function flushRedraw() {
    view.cancelRedraw = null;
    if (!view.redrawPending || view.holding) return;
    view.redrawPending = false;
    keepFocus(() => {
      renderCats();
      renderList();
    });
  }

  /** Runs a redraw of the category and list columns; a control of theirs that had the focus
   * gives it to its counterpart in the new markup. */
  function keepFocus(redraw) {
    const had = document.activeElement;
    const inside = had && had.closest && view.body.contains(had) && had.closest(".memo-cats, .memo-cards");
    const card = inside && had.closest(".memo-card");
    redraw();
    if (!inside || had.isConnected) return;
    const root = card ? withData(".memo-card", "id", card.dataset.id) : view.body;
    const twin = root && withData(`[data-act="${had.dataset.act}"]`, "cat", had.dataset.cat, root);
    if (twin) twin.focus();
  }

  /** The first element of `selector` whose data-`key` equals `value` (any, for undefined). */
  function withData(selector, key, value, root = view.body) {
    return Array.from(root.querySelectorAll(selector)).find((n) => value === undefined || n.dataset[key] === value) || null;
  }

  // ---- actions ----

  function open(id) {
    if (id === view.openId) return;
    save();
    stopTimer();
    view.dirty = false;
    view.openId = id;
    markOpenCard();
    renderEditor();
  }

  function create() {
    save();
    const cats = view.local.cats;
    const target = remembered.cat === R().ALL ? (cats[0] ? cats[0].id : "") : remembered.cat;
    const memo = window.QM_ACTIONS.addMemo(R().UNTITLED, "");
    if (!memo) return;
    if (target) view.local.setCat(memo.id, target);
    stopTimer();
    view.dirty = false;
    view.openId = memo.id;
    // A keyword the new note does not hold would hide it.
    if (!visibleNotes().some((n) => n.id === memo.id)) view.keyword = "";
    firstPage();
    renderCats();
    renderBar();
    renderList();
    renderEditor();
    const title = view.editor && view.editor.title;
    if (title) {
      title.focus();
      title.select();
    }
  }

  function selectCat(cat) {
    remembered.cat = cat;
    firstPage();
    const list = visibleNotes();
    const next = list.some((n) => n.id === view.openId) ? view.openId : list[0] ? list[0].id : null;
    renderCats();
    renderList();
    if (next !== view.openId) open(next);
    const btn = withData(".memo-cat", "cat", cat);
    if (btn) btn.focus();
  }

  function openLinkDialog() {
    const range = view.editor.savedRange();
    const ed = view.editor;
    touch();
    window.QM_MEMO_EDITOR.linkDialog(view.scope.live((href) => {
      if (view.editor === ed) ed.insertLink(href, range);
    }));
  }

  function cardMenu(btn) {
    const n = find(btn.closest(".memo-card").dataset.id);
    if (!n) return;
    window.QM_MEMO_MENUS.card(btn, n, {
      pin: () => window.QM_ACTIONS.toggleMemoPin(n.id),
      remove: () => remove(n),
    });
  }

  async function remove(n) {
    const ok = await window.QM_MEMO_MENUS.confirmDelete(n);
    if (!ok || !mounted()) return;
    if (n.id === view.openId) {
      stopTimer();
      view.dirty = false; // its unsaved changes go with it
      view.openId = null;
    }
    window.QM_ACTIONS.deleteMemo(n.id);
    view.local.forget(n.id);
    UI().toast("已删除");
    renderList();
    renderEditor();
    ($(".memo-card-open") || $("[data-act='new']")).focus();
  }

  function catMenu(btn) {
    const cat = btn.dataset.cat;
    window.QM_MEMO_MENUS.category(btn, {
      child: () => categoryDialog({ parent: cat }),
      edit: () => categoryDialog({ edit: cat }),
    });
  }

  function categoryDialog(opts) {
    window.QM_MEMO_DIALOGS.category({
      local: view.local,
      friends,
      onDone: view.scope.live(() => {
        renderCats();
        renderList();
      }),
      ...opts,
    });
  }

  function sortMenu(btn) {
    window.QM_MEMO_MENUS.sort(btn, remembered.sort, (key) => {
      remembered.sort = key;
      firstPage();
      renderList();
    });
  }

  function details(btn) {
    const n = find(view.openId);
    if (!n) return;
    window.QM_MEMO_MENUS.details(btn, n, view.local, {
      setCat(cat) {
        view.local.setCat(n.id, cat);
        renderCats();
        renderList();
        return view.local.catById(cat);
      },
      exportNote() {
        save(); // the file holds what is on screen
        const saved = find(n.id);
        const cat = saved && view.local.catById(view.local.catOf(n.id));
        if (saved) window.QM_MEMO_MENUS.exportMarkdown(saved, cat ? cat.name : "");
      },
    });
  }

  // The friend list of the sharing dialog: fetched once per visit.
  function friends() {
    if (!view) return Promise.resolve([]);
    if (!view.friends) view.friends = window.QM_MEMO_DIALOGS.loadFriends();
    return view.friends;
  }

  function toggleSearch() {
    view.searchOpen = !view.searchOpen;
    renderBar();
    if (view.searchOpen) {
      const input = $(".memo-search-input");
      input.focus();
      input.setSelectionRange(input.value.length, input.value.length);
    } else {
      $("[data-act='search']").focus();
    }
  }

  // ---- events ----

  function onClick(e) {
    const act = e.target.closest("[data-act]");
    if (!act || !view.body.contains(act)) return;
    switch (act.dataset.act) {
      case "new": return create();
      case "search": return toggleSearch();
      case "sort": return sortMenu(act);
      case "open": return open(act.closest(".memo-card").dataset.id);
      case "card-menu": return cardMenu(act);
      case "cat": return selectCat(act.dataset.cat);
      case "cat-menu": return catMenu(act);
      case "add-cat": return categoryDialog({});
      case "details": return details(act);
      case "more": return showMore();
      default: return undefined;
    }
  }

  function onSearch(e) {
    if (!e.target.classList.contains("memo-search-input")) return;
    if (e.type === "input" && e.isComposing) return;
    view.keyword = e.target.value;
    firstPage();
    renderList();
  }

  function onKey(e) {
    if (e.key === "Escape" && e.target.classList.contains("memo-search-input")) {
      e.preventDefault();
      toggleSearch();
    }
  }

  // ---- module ----

  function mount(body, api) {
    const { scope } = api;
    api.setTop({});
    view = {
      scope, body, local: window.QM_MEMO_LOCAL.load(), memos: memos(),
      openId: null, keyword: "", searchOpen: false, dirty: false, cancelTimer: null, loaded: null,
      editor: null, editorScope: null, friends: null,
      holding: false, redrawPending: false, cancelRedraw: null, shown: PAGE, observer: null,
    };
    const v = view;
    scope.own(() => {
      if (view === v) view = null;
    });
    if (remembered.cat !== R().ALL && !v.local.catById(remembered.cat)) remembered.cat = R().ALL;
    body.innerHTML = V().skeleton();
    watchMore();
    scope.on(body, "click", onClick);
    scope.on(body, "input", onSearch);
    scope.on(body, "compositionend", onSearch);
    scope.on(body, "keydown", onKey);
    // Popovers sit above the columns: one that no longer points at its row when a column scrolls closes.
    for (const col of body.querySelectorAll(".memo-cats, .memo-cards")) {
      scope.on(col, "scroll", () => window.QM_DD.closeAll(), { passive: true });
    }
    scope.on(body, "mousedown", () => { v.holding = true; }, true);
    scope.on(document, "mouseup", () => {
      if (!v.holding) return;
      v.holding = false;
      if (v.redrawPending && !v.cancelRedraw) v.cancelRedraw = scope.after(0, flushRedraw);
    }, true);
    scope.own(window.QM_STORE.subscribe(onStore));
    const first = visibleNotes()[0];
    v.openId = first ? first.id : null;
    renderCats();
    renderBar();
    renderList();
    renderEditor();
  }

  function unmount() {
    if (!view) return;
    save();
    stopTimer();
    // The search, the open note and the friend list belong to this visit; category and sort stay.
    view.friends = null;
    view.keyword = "";
    view.searchOpen = false;
    view.openId = null;
  }

  /** Creates a note and opens it for editing (the quick-note hotkey), switching here first. */
  function newMemo() {
    if (!mounted() && window.QM_SHELL) window.QM_SHELL.go("memo");
    if (mounted()) create();
  }

  QM_REGISTRY.attach("memo", {
    mount, unmount, newMemo,
    // The view state kept across visits, for tests and diagnostics.
    remembered,
  });
})();
