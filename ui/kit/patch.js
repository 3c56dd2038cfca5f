(function () {
  "use strict";
  // Redraws a list in place: the elements of a container follow a list of records, and every
  // element whose markup is the same as last time stays as it is — so a redraw after one change
  // touches one or two nodes, keeps the focus and the scroll position, and costs little with long
  // lists.
  //
  //   children(box, records, { key(record) → text, markup(record) → markup of one element, tail })
  //       `tail` (markup, optional) goes after the records: a "show more" button, an empty text.

  const MARKUP = "__qmMarkup"; // the markup an element was made from, kept on the element

  function children(box, records, options) {
    const o = options || {};
    const keep = new Map();
    for (let n = box.firstElementChild; n; n = n.nextElementSibling) if (n[MARKUP] !== undefined) keep.set(n.dataset.qmKey, n);
    const tpl = box.ownerDocument.createElement("template");
    let ref = box.firstChild;
    for (const record of records) {
      const key = String(o.key(record));
      const markup = String(o.markup(record));
      let node = keep.get(key);
      if (node && node[MARKUP] === markup) keep.delete(key);
      else {
        tpl.innerHTML = markup;
        node = tpl.content.firstElementChild;
        node[MARKUP] = markup;
        node.dataset.qmKey = key;
      }
      if (node === ref) ref = ref.nextSibling;
      else box.insertBefore(node, ref);
    }
    // Everything from `ref` on is left over from the previous drawing.
    while (ref) {
      const next = ref.nextSibling;
      ref.remove();
      ref = next;
    }
    if (o.tail) box.insertAdjacentHTML("beforeend", String(o.tail));
  }

  window.QM_PATCH = { children };
})();
