(function () {
  "use strict";
  // The rich-text editor's behaviour: the toolbar's commands on the current selection (a tool
  // never takes the focus from the text), paste and drop as plain text, the list fix-up, the
  // link dialog, the word count, and keeping the caret where it was when the text is replaced.
  //
  // Commands are the web view's editing commands, with styling written as elements (<b>, <i>)
  // rather than inline styles. The toolbar is one tab stop; arrow keys move between its tools.

  const HIGHLIGHT = "rgba(80,0,255,.16)";
  const FAILED = "这个格式当前不可用";
  const TABLE = "<table><tbody>" + "<tr><td><br></td><td><br></td><td><br></td></tr>".repeat(3) + "</tbody></table><p><br></p>";

  // tool key → [command, value]
  const COMMANDS = {
    undo: ["undo"], redo: ["redo"],
    ul: ["insertUnorderedList"], ol: ["insertOrderedList"],
    table: ["insertHTML", TABLE],
    h1: ["formatBlock", "<h1>"], h2: ["formatBlock", "<h2>"], h3: ["formatBlock", "<h3>"],
    h4: ["formatBlock", "<h4>"], h5: ["formatBlock", "<h5>"], h6: ["formatBlock", "<h6>"],
    unlink: ["unlink"], quote: ["formatBlock", "<blockquote>"],
    bold: ["bold"], italic: ["italic"], strike: ["strikeThrough"], mark: ["hiliteColor", HIGHLIGHT],
    hr: ["insertHorizontalRule"], code: ["formatBlock", "<pre>"],
    left: ["justifyLeft"], center: ["justifyCenter"], right: ["justifyRight"], justify: ["justifyFull"],
  };
  const LIST_TOOLS = new Set(["ul", "ol"]);
  const HISTORY = new Set(["undo", "redo"]);
  const LONG_TEXT = 200000; // characters
  const LONG_TEXT_COUNT_MS = 250;

  /** Runs an editing command; false when the engine has none or refuses it. */
  function exec(command, value) {
    if (typeof document.execCommand !== "function") return false;
    try {
      return document.execCommand(command, false, value) !== false;
    } catch (e) {
      console.warn(`[memo] ${command} failed`, e);
      return false;
    }
  }

  // ---- caret as a text offset ----

  function textNodes(root) {
    const walker = document.createTreeWalker(root, 4 /* NodeFilter.SHOW_TEXT */);
    const out = [];
    for (let n = walker.nextNode(); n; n = walker.nextNode()) out.push(n);
    return out;
  }

  /** Characters of text before the caret in `root`, or -1 when the caret is elsewhere. */
  function caretOffset(root) {
    const sel = window.getSelection();
    if (!sel || !sel.rangeCount || !root.contains(sel.focusNode)) return -1;
    const r = document.createRange();
    r.selectNodeContents(root);
    r.setEnd(sel.focusNode, sel.focusOffset);
    return r.toString().length;
  }

  /** Puts the caret after `offset` characters of text in `root` (at the end when shorter). */
  function placeCaret(root, offset) {
    const sel = window.getSelection();
    if (!sel) return;
    const r = document.createRange();
    let left = offset;
    let placed = false;
    for (const t of textNodes(root)) {
      if (left <= t.data.length) {
        r.setStart(t, left);
        placed = true;
        break;
      }
      left -= t.data.length;
    }
    if (!placed) {
      r.selectNodeContents(root);
      r.collapse(false);
    }
    r.collapse(true);
    sel.removeAllRanges();
    sel.addRange(r);
  }

  // ---- list fix-up ----

  /** Moves every list that ended up inside a paragraph out in front of it, and removes the
   * paragraph when it is left without text. The selection is kept. */
  function liftLists(root) {
    const sel = window.getSelection();
    const keep = sel && sel.rangeCount ? [sel.anchorNode, sel.anchorOffset, sel.focusNode, sel.focusOffset] : null;
    let moved = false;
    for (const list of Array.from(root.querySelectorAll("ul, ol"))) {
      const p = list.parentElement && list.parentElement.closest("p");
      if (!p || !root.contains(p)) continue;
      p.parentNode.insertBefore(list, p);
      moved = true;
      if (!p.textContent.trim() && !p.querySelector("ul, ol, table, hr")) p.remove();
    }
    if (moved && keep && keep[0] && keep[0].isConnected && keep[2] && keep[2].isConnected) {
      try {
        sel.setBaseAndExtent(keep[0], keep[1], keep[2], keep[3]);
      } catch (_) { /* the old position no longer exists */ }
    }
  }

  // ---- the editor of one open note ----

  /**
   * Binds the editor column `col` (drawn by QM_MEMO_VIEW.editor) through `scope`:
   *   onChange()  called after every change of title or body (typing, a tool, a paste)
   *   onLink()    called when the link dialog opens (it counts as a change too)
   * Answers { body, title, focusBody(), count(), run(key), insertPlain(text), insertLink(href, range), savedRange() }.
   */
  function bind(col, scope, { onChange, onLink }) {
    const UI = window.QM_UI;
    const body = col.querySelector(".memo-body");
    const title = col.querySelector(".memo-title");
    const tools = col.querySelector(".memo-tools");
    const countEl = col.querySelector(".memo-count");
    let saved = null; // the last selection inside the body
    let draggingInside = false;

    function remember() {
      const sel = window.getSelection();
      if (sel && sel.rangeCount && body.contains(sel.anchorNode)) saved = sel.getRangeAt(0).cloneRange();
    }

    /** Focus in the body with the selection it last had (a keyboard user came from the toolbar). */
    function focusBody() {
      const sel = window.getSelection();
      const inside = sel && sel.rangeCount && body.contains(sel.anchorNode);
      if (document.activeElement !== body) body.focus({ preventScroll: true });
      if (!inside && saved && body.contains(saved.startContainer) && sel) {
        sel.removeAllRanges();
        sel.addRange(saved);
      }
    }

    let length = 0; // characters of text at the last count
    let cancelCount = null;

    function count() {
      if (cancelCount) cancelCount();
      cancelCount = null;
      const text = body.textContent;
      length = text.length;
      countEl.textContent = "字数：" + window.QM_MEMO_TEXT.wordCount(text);
    }

    // In a very long note counting costs more than a keystroke may: it follows a moment after
    // the typing instead of with every key.
    function countSoon() {
      if (length < LONG_TEXT) count();
      else if (!cancelCount) cancelCount = scope.after(LONG_TEXT_COUNT_MS, count);
    }

    function changed() {
      countSoon();
      onChange();
    }

    function run(key) {
      const tool = window.QM_MEMO_VIEW.TOOLS.find((t) => t.key === key);
      if (!tool) return;
      if (tool.off) {
        UI.toast(tool.off);
        return;
      }
      if (key === "link") {
        onLink();
        return;
      }
      focusBody();
      const [command, value] = COMMANDS[key];
      const ok = exec(command, value);
      // Undo and redo answer false when there is nothing to undo or redo: no failure to report.
      if (!ok && !HISTORY.has(key)) UI.toast(FAILED);
      if (ok && LIST_TOOLS.has(key)) liftLists(body);
      changed();
    }

    /** Inserts plain text at the selection: lines become paragraphs, nothing is formatted. */
    function insertPlain(text) {
      const value = String(text || "").replace(/\r\n?/g, "\n");
      if (!value) return;
      focusBody();
      if (!exec("insertText", value)) {
        // An engine without the command: the text goes in by hand, as text nodes.
        const sel = window.getSelection();
        if (!sel || !sel.rangeCount) return;
        const r = sel.getRangeAt(0);
        r.deleteContents();
        const frag = document.createDocumentFragment();
        value.split("\n").forEach((line, i) => {
          if (i) frag.appendChild(document.createElement("br"));
          if (line) frag.appendChild(document.createTextNode(line));
        });
        const last = frag.lastChild;
        r.insertNode(frag);
        if (last) {
          r.setStartAfter(last);
          r.collapse(true);
          sel.removeAllRanges();
          sel.addRange(r);
        }
      }
      changed();
    }

    /** Makes the selection `range` a link to `href`; without selected text the address itself is
     * inserted as the link's text. `href` has been checked by QM_MEMO_TEXT.safeHref. */
    function insertLink(href, range) {
      body.focus({ preventScroll: true });
      const sel = window.getSelection();
      if (range && body.contains(range.startContainer) && sel) {
        sel.removeAllRanges();
        sel.addRange(range);
      }
      const selected = sel && sel.rangeCount && !sel.getRangeAt(0).collapsed;
      const ok = selected
        ? exec("createLink", href)
        : exec("insertHTML", String(UI.html`<a href="${href}">${href}</a>`));
      if (!ok) UI.toast(FAILED);
      changed();
    }

    // Pressing a tool keeps the focus (and so the selection) in the text.
    scope.on(tools, "mousedown", (e) => {
      if (e.target.closest(".memo-tool")) e.preventDefault();
    });
    scope.on(tools, "click", (e) => {
      const btn = e.target.closest(".memo-tool");
      if (btn) run(btn.dataset.tool);
    });
    scope.on(tools, "keydown", (e) => {
      const all = Array.from(tools.querySelectorAll(".memo-tool"));
      const at = all.indexOf(document.activeElement);
      if (at < 0) return;
      const next = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: all.length - 1 }[e.key];
      if (next === undefined) return;
      e.preventDefault();
      const to = all[(next + all.length) % all.length];
      all.forEach((b) => { b.tabIndex = b === to ? 0 : -1; });
      to.focus();
    });
    scope.on(document, "selectionchange", remember);

    scope.on(body, "input", changed);
    scope.on(body, "paste", (e) => {
      e.preventDefault();
      const data = e.clipboardData || window.clipboardData;
      insertPlain(data ? data.getData("text/plain") || data.getData("text") : "");
    });
    // Text dragged in from elsewhere arrives as plain text; moving text inside the note is the
    // engine's own drag and drop.
    scope.on(body, "dragstart", () => { draggingInside = true; });
    scope.on(body, "dragend", () => { draggingInside = false; });
    scope.on(body, "drop", (e) => {
      if (draggingInside) return;
      e.preventDefault();
      const text = e.dataTransfer ? e.dataTransfer.getData("text/plain") : "";
      const at = typeof document.caretRangeFromPoint === "function" ? document.caretRangeFromPoint(e.clientX, e.clientY) : null;
      if (at && body.contains(at.startContainer)) {
        body.focus({ preventScroll: true });
        const sel = window.getSelection();
        sel.removeAllRanges();
        sel.addRange(at);
      }
      insertPlain(text);
    });
    scope.on(body, "focus", () => {
      // Enter starts a new paragraph (not a div), and styling is written as elements.
      exec("defaultParagraphSeparator", "p");
      exec("styleWithCSS", false);
    });
    scope.on(title, "input", onChange);
    scope.on(title, "keydown", (e) => {
      // An input method's Enter confirms its composition; it does not move on.
      if (e.key !== "Enter" || e.isComposing || e.keyCode === 229) return;
      e.preventDefault();
      body.focus();
      placeCaret(body, 0);
    });

    count();
    return {
      body, title, focusBody, count, run, insertPlain, insertLink,
      savedRange: () => (saved ? saved.cloneRange() : null),
    };
  }

  /** The link dialog: answers the checked address through `onDone(href)`; an empty or refused
   * address keeps the dialog open with a toast. */
  function linkDialog(onDone) {
    const UI = window.QM_UI;
    let modal = null;
    modal = UI.openModal({
      title: "插入链接",
      width: "420px",
      okLabel: "插入",
      cls: "memo-link-dialog",
      bodyHtml: UI.html`<label class="memo-field"><span>链接地址</span>
        <input type="text" class="memo-link-input" placeholder="https://" autocomplete="off" spellcheck="false"></label>`,
      onReady(node) {
        node.querySelector(".memo-link-input").addEventListener("keydown", (e) => {
          if (e.key !== "Enter" || e.isComposing || e.keyCode === 229) return;
          e.preventDefault();
          node.querySelector("[data-act='ok']").click();
        });
      },
      onOk(node) {
        const value = node.querySelector(".memo-link-input").value;
        const link = window.QM_MEMO_TEXT.safeHref(value);
        if (!link.ok) {
          UI.toast(link.error);
          return false;
        }
        // Closed first, so the focus is back in the text before the link goes in.
        modal.close();
        onDone(link.href);
        return true;
      },
    });
    return modal;
  }

  window.QM_MEMO_EDITOR = { bind, linkDialog, liftLists, caretOffset, placeCaret, exec };
})();
