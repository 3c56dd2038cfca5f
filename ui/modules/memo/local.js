(function () {
  "use strict";
  // What the notes keep on this device only, never synced: the categories, each note's category
  // (with the collaboration members of a category), and each note's rich-text markup.
  //
  // Values that cannot be read fall back to their defaults. A write that fails (storage full) is
  // ignored, and the value is then held in memory for as long as the page runs, so the next
  // mount still sees it.

  const KEYS = Object.freeze({ cats: "qimu_note_cats", meta: "qimu_note_meta", html: "qimu_note_html" });
  const DEFAULT_CATS = Object.freeze([
    Object.freeze({ id: "c_my", name: "我的笔记", parent: "" }),
    Object.freeze({ id: "c_today", name: "今天要做的事", parent: "" }),
  ]);
  const MEMBERS_PREFIX = "cat:"; // meta key of a category's collaboration members

  const held = new Map(); // key → value whose last write failed

  const { isObj } = window.QM_VALUES;
  const str = (v) => (typeof v === "string" ? v : "");

  function read(key) {
    return held.has(key) ? held.get(key) : window.QM_LOCAL.json(key);
  }

  function write(key, value) {
    if (window.QM_LOCAL.setJson(key, value, "memo")) held.delete(key);
    else held.set(key, value);
  }

  // Maps keyed by note ids: a Map in memory and an object with own keys on disk, so no id (not
  // even "__proto__") reaches an object's prototype.
  const mapOf = (v) => new Map(isObj(v) ? Object.entries(v) : []);
  const objectOf = (map) => Object.fromEntries(map);

  function catsOf(v) {
    if (!Array.isArray(v)) return [];
    return v.filter((c) => isObj(c) && typeof c.id === "string" && c.id)
      .map((c) => ({ id: c.id, name: str(c.name) || String(c.name ?? ""), parent: str(c.parent) }));
  }

  function markupEntry(v) {
    if (typeof v === "string") return { html: v, sum: null }; // markup without its fingerprint
    if (isObj(v) && typeof v.html === "string") return { html: v.html, sum: typeof v.sum === "string" ? v.sum : null };
    return null;
  }

  /** Reads the three values (writing the default categories when there are none) and answers
   * the notes' local data with the operations that change it; each change is stored at once. */
  function load() {
    let cats = catsOf(read(KEYS.cats));
    if (!cats.length) {
      cats = DEFAULT_CATS.map((c) => ({ ...c }));
      write(KEYS.cats, cats);
    }
    const meta = mapOf(read(KEYS.meta));
    const html = new Map();
    for (const [id, v] of mapOf(read(KEYS.html))) {
      const e = markupEntry(v);
      if (e) html.set(id, e);
    }

    const saveMeta = () => write(KEYS.meta, objectOf(meta));
    const saveHtml = () => write(KEYS.html, objectOf(html));
    const metaOf = (key) => (isObj(meta.get(key)) ? meta.get(key) : {});

    return {
      cats,
      /** The category of a note, or "" for none. */
      catOf: (id) => str(metaOf(id).cat),
      catById: (id) => cats.find((c) => c.id === id) || null,
      /** Sets a note's category; the entry's other keys stay as they were. */
      setCat(id, cat) {
        meta.set(id, { perm: "member", members: [], ...metaOf(id), cat: str(cat) });
        saveMeta();
      },
      addCat(cat) {
        cats.push(cat);
        write(KEYS.cats, cats);
      },
      editCat(id, patch) {
        const c = cats.find((x) => x.id === id);
        if (!c) return;
        Object.assign(c, patch);
        write(KEYS.cats, cats);
      },
      /** Collaboration members of a category (kept on this device only). */
      membersOf: (catId) => window.QM_MEMO_RULES.members(metaOf(MEMBERS_PREFIX + catId).members),
      setMembers(catId, list) {
        if (list.length) meta.set(MEMBERS_PREFIX + catId, { ...metaOf(MEMBERS_PREFIX + catId), members: list });
        else meta.delete(MEMBERS_PREFIX + catId);
        saveMeta();
      },
      /** The markup to edit a note with: the stored markup while the synced body is still the one
       * it was saved with; else (the note was changed on another device, or never edited here)
       * markup built from the body, and stale markup is dropped. */
      markupFor(n) {
        const T = window.QM_MEMO_TEXT;
        const e = html.get(n.id);
        if (e) {
          const current = e.sum !== null ? e.sum === T.checksum(n.body) : T.projectMarkup(e.html) === n.body;
          if (current) return T.sanitize(e.html);
          html.delete(n.id);
          saveHtml();
        }
        return T.fromBody(n.body);
      },
      /** Stores a note's markup with the fingerprint of the body it projects to. */
      setMarkup(id, markup, body) {
        html.set(id, { html: String(markup), sum: window.QM_MEMO_TEXT.checksum(body) });
        saveHtml();
      },
      /** Forgets a deleted note: its markup and its meta entry. */
      forget(id) {
        const hadMeta = meta.delete(id);
        const hadHtml = html.delete(id);
        if (hadMeta) saveMeta();
        if (hadHtml) saveHtml();
      },
    };
  }

  window.QM_MEMO_LOCAL = { KEYS, DEFAULT_CATS, load };
})();
