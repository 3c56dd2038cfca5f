(function () {
  "use strict";
  // Element lookup and creation.

  const doc = document;

  function q(a, b) {
    if (b === undefined) return doc.querySelector(a);
    return (a || doc).querySelector(b);
  }

  function qa(a, b) {
    const found = b === undefined ? doc.querySelectorAll(a) : (a || doc).querySelectorAll(b);
    return Array.prototype.slice.call(found);
  }

  function el(tag, className, html) {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (html !== undefined && html !== null) node.innerHTML = html;
    return node;
  }

  function clear(node) {
    if (!node) return;
    while (node.firstChild) node.removeChild(node.firstChild);
  }

  Object.assign(window.QM_UI, {
    q, qa, el, clear,
  });
})();
