(function () {
  "use strict";
  // The two forms of a note's text. Other devices read and write only plain text (the synced
  // `body`); the rich form (markup) lives on this device alone. This file turns one into the
  // other, cleans markup before it goes back into an editor, checks link addresses and counts
  // words. Everything works on DOM nodes or strings and draws nothing.
  //
  // The projection is a walk of our own rather than `innerText`: it gives the same lines in
  // every engine (Chromium, WebKitGTK, jsdom), so a body saved on one never differs from a body
  // recomputed on another.

  const BLOCKS = new Set([
    "ADDRESS", "ARTICLE", "ASIDE", "BLOCKQUOTE", "CAPTION", "DD", "DETAILS", "DIV", "DL", "DT",
    "FIELDSET", "FIGCAPTION", "FIGURE", "FOOTER", "FORM", "H1", "H2", "H3", "H4", "H5", "H6", "HEADER",
    "HR", "LI", "MAIN", "NAV", "OL", "P", "PRE", "SECTION", "SUMMARY", "TABLE", "TBODY", "TFOOT",
    "THEAD", "TR", "UL",
  ]);
  const CELLS = new Set(["TD", "TH"]);
  const UNSEEN = new Set(["SCRIPT", "STYLE", "TEMPLATE", "NOSCRIPT", "HEAD", "TITLE"]);
  const COLLAPSIBLE = /[ \t\n\r\f]+/g; // whitespace a browser folds into one space; not U+00A0

  const isBlock = (n) => n.nodeType === 1 && (BLOCKS.has(n.nodeName) || CELLS.has(n.nodeName));
  const hasContent = (n) => n.nodeType === 1 || (n.nodeType === 3 && /[^ \t\n\r\f]/.test(n.data));

  /** A line break that only holds its block open (`<p>text<br></p>`, `<p><br></p>`): nothing
   * that is shown follows it inside its block. */
  function trailingBreak(br, root) {
    for (let n = br; n && n !== root && !isBlock(n); n = n.parentNode) {
      for (let s = n.nextSibling; s; s = s.nextSibling) if (hasContent(s)) return false;
    }
    return true;
  }

  /**
   * The text a reader sees in `root` (a DOM node): each paragraph, block and line break ends a
   * line, table cells are joined by tabs, runs of whitespace fold as they do on screen (except
   * in code blocks), non-breaking spaces become spaces, three or more line breaks become two,
   * and the ends are trimmed.
   */
  function project(root) {
    let out = "";
    let lineStart = true; // nothing written on the current line yet
    let space = false; // a folded space waits for the next text on this line

    const newline = () => {
      out += "\n";
      lineStart = true;
      space = false;
    };
    const endLine = () => {
      if (!lineStart) newline();
      space = false;
    };
    const write = (s) => {
      if (space && !lineStart) out += " ";
      out += s;
      space = false;
      lineStart = s.endsWith("\n");
    };

    function text(data, pre) {
      if (pre) {
        if (data) write(data);
        return;
      }
      const folded = data.replace(COLLAPSIBLE, " ");
      if (folded === " ") {
        space = true;
        return;
      }
      const core = folded.replace(/^ | $/g, "");
      if (!core) return;
      if (folded.startsWith(" ")) space = true;
      write(core);
      if (folded.endsWith(" ")) space = true;
    }

    function walk(node, pre, cell) {
      for (let n = node.firstChild; n; n = n.nextSibling) {
        if (n.nodeType === 3) {
          text(n.data, pre);
          continue;
        }
        if (n.nodeType !== 1 || UNSEEN.has(n.nodeName)) continue;
        const name = n.nodeName;
        if (name === "BR") {
          if (!trailingBreak(n, root)) newline();
          else if (!cell && lineStart) newline(); // an empty paragraph is an empty line
          continue;
        }
        if (CELLS.has(name)) {
          if (n.previousElementSibling) {
            out += "\t";
            lineStart = false;
            space = false;
          }
          walk(n, pre, true);
          continue;
        }
        const block = BLOCKS.has(name);
        if (block) endLine();
        walk(n, pre || name === "PRE", cell && !block);
        if (block) endLine();
      }
    }

    walk(root, false, false);
    return out.replace(/\u00a0/g, " ").replace(/\n{3,}/g, "\n\n").trim();
  }

  /** Plain text of a markup string, as `project` reads it (parsed inertly: nothing loads). */
  function projectMarkup(markup) {
    return project(parse(markup));
  }

  function parse(markup) {
    const tpl = document.createElement("template");
    tpl.innerHTML = markup === null || markup === undefined ? "" : String(markup);
    return tpl.content;
  }

  // ---- markup for a body written elsewhere ----

  function escapeLine(line) {
    const esc = window.QM_UI.esc;
    // A lone space between words stays an ordinary space; spaces (and tabs) at either end of the
    // line and runs of them would fold away on screen, and so in the next save: they are kept as
    // non-breaking spaces, one for each.
    return line.replace(/^[ \t]+|[ \t]+$|[ \t]{2,}/g, (m) => "\u00a0".repeat(m.length))
      .split("\u00a0").map(esc).join("&nbsp;");
  }

  /** Markup of a plain-text body: one paragraph per line, blank lines as empty paragraphs. */
  function fromBody(body) {
    const text = typeof body === "string" ? body : body === null || body === undefined ? "" : String(body);
    if (!text) return "";
    return text.split(/\r\n|\r|\n/).map((line) => (line.trim() ? `<p>${escapeLine(line)}</p>` : "<p><br></p>")).join("");
  }

  // ---- cleaning stored markup ----

  // What our editor writes. Anything else is unwrapped (its text kept) or, for the elements
  // below that carry code, pictures or forms, dropped with its content.
  const KEEP = new Set([
    "P", "DIV", "BR", "B", "STRONG", "I", "EM", "U", "S", "STRIKE", "DEL", "SPAN", "FONT", "A", "UL", "OL",
    "LI", "H1", "H2", "H3", "H4", "H5", "H6", "BLOCKQUOTE", "PRE", "CODE", "HR", "TABLE", "THEAD",
    "TBODY", "TFOOT", "TR", "TD", "TH", "SUB", "SUP", "MARK",
  ]);
  const DROP = new Set([
    "SCRIPT", "STYLE", "TEMPLATE", "NOSCRIPT", "IFRAME", "FRAME", "FRAMESET", "OBJECT", "EMBED",
    "APPLET", "IMG", "PICTURE", "VIDEO", "AUDIO", "SOURCE", "TRACK", "CANVAS", "SVG", "MATH", "LINK",
    "META", "BASE", "HEAD", "TITLE", "FORM", "INPUT", "BUTTON", "TEXTAREA", "SELECT", "OPTION", "DIALOG",
  ]);
  const HTML_NS = "http://www.w3.org/1999/xhtml";
  const ALIGN = /^(left|center|right|justify|start|end)$/i;
  const COLOUR = /^(#[0-9a-f]{3,8}|rgba?\(\s*[\d.]+%?\s*,\s*[\d.]+%?\s*,\s*[\d.]+%?\s*(,\s*[\d.]+%?\s*)?\)|transparent)$/i;

  function cleanStyle(style) {
    const keep = [];
    for (const decl of String(style).split(";")) {
      const i = decl.indexOf(":");
      if (i < 0) continue;
      const prop = decl.slice(0, i).trim().toLowerCase();
      const value = decl.slice(i + 1).trim();
      if (prop === "text-align" && ALIGN.test(value)) keep.push(`text-align: ${value.toLowerCase()}`);
      else if (prop === "background-color" && COLOUR.test(value)) keep.push(`background-color: ${value}`);
    }
    return keep.join("; ");
  }

  function cleanAttributes(el) {
    for (const attr of Array.from(el.attributes)) {
      const name = attr.name.toLowerCase();
      let value = null;
      if (name === "href" && el.nodeName === "A") {
        const link = safeHref(attr.value);
        value = link.ok ? link.href : null;
      } else if (name === "style") {
        value = cleanStyle(attr.value) || null;
      } else if (name === "align" && ALIGN.test(attr.value.trim())) {
        value = attr.value.trim().toLowerCase();
      } else if ((name === "colspan" || name === "rowspan") && CELLS.has(el.nodeName) && /^\d{1,3}$/.test(attr.value.trim())) {
        value = attr.value.trim();
      }
      if (value === null) el.removeAttribute(attr.name);
      else if (value !== attr.value) el.setAttribute(attr.name, value);
    }
  }

  function cleanTree(parent) {
    let n = parent.firstChild;
    while (n) {
      const next = n.nextSibling;
      if (n.nodeType === 1) {
        const name = n.nodeName.toUpperCase();
        if (n.namespaceURI !== HTML_NS || DROP.has(name)) {
          n.remove();
        } else {
          cleanTree(n);
          if (KEEP.has(name)) cleanAttributes(n);
          else n.replaceWith(...Array.from(n.childNodes)); // unknown element: its text stays
        }
      } else if (n.nodeType !== 3) {
        n.remove(); // comments, processing instructions
      }
      n = next;
    }
  }

  /** Markup reduced to what the editor itself writes: no code, no pictures, no event handlers,
   * links only to web and mail addresses, styles only for alignment and highlighting. */
  function sanitize(markup) {
    const tpl = document.createElement("template");
    tpl.innerHTML = markup === null || markup === undefined ? "" : String(markup);
    cleanTree(tpl.content);
    return tpl.innerHTML;
  }

  // ---- links ----

  const SCHEMES = new Set(["http:", "https:", "mailto:"]);

  /** A link address the user typed, as stored: { ok, href } or { ok: false, error }. An address
   * without a scheme is taken as a web address; only web and mail addresses are accepted. */
  function safeHref(input) {
    const raw = String(input === null || input === undefined ? "" : input).trim();
    if (!raw) return { ok: false, error: "先填个地址" };
    const candidate = /^[a-z][a-z0-9+.-]*:/i.test(raw) ? raw : "https://" + raw.replace(/^\/+/, "");
    let url = null;
    try {
      url = new URL(candidate);
    } catch (_) {
      url = null;
    }
    if (!url || !SCHEMES.has(url.protocol)) return { ok: false, error: "链接只能是 http、https 或 mailto 地址" };
    return { ok: true, href: url.href };
  }

  // ---- counting and fingerprints ----

  /** Characters that are not whitespace (a character outside the BMP counts once). */
  function wordCount(text) {
    const s = String(text === null || text === undefined ? "" : text).replace(/\s+/g, "");
    let pairs = 0;
    for (let i = 0; i < s.length; i++) {
      const c = s.charCodeAt(i);
      if (c >= 0xd800 && c <= 0xdbff) {
        const d = s.charCodeAt(i + 1);
        if (d >= 0xdc00 && d <= 0xdfff) {
          pairs++;
          i++;
        }
      }
    }
    return s.length - pairs;
  }

  /** A short fingerprint of a text (length and FNV-1a over its UTF-16 units): tells whether a
   * body is still the one some markup was saved with, without keeping the body twice. */
  function checksum(text) {
    const s = String(text === null || text === undefined ? "" : text);
    let hash = 0x811c9dc5;
    for (let i = 0; i < s.length; i++) {
      hash ^= s.charCodeAt(i);
      hash = Math.imul(hash, 0x01000193) >>> 0;
    }
    return s.length.toString(36) + ":" + hash.toString(36);
  }

  window.QM_MEMO_TEXT = { project, projectMarkup, fromBody, sanitize, safeHref, wordCount, checksum };
})();
