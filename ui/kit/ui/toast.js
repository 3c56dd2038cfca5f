(function () {
  "use strict";
  // The page's one toast: a new message replaces the shown one and restarts its time.

  const doc = document;

  let toastTimer = null;

  function toast(message) {
    const box = doc.getElementById("toast");
    if (!box) return;
    box.textContent = message === null || message === undefined ? "" : String(message);
    box.classList.add("show");
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => {
      toastTimer = null;
      box.classList.remove("show");
    }, 2600);
  }

  Object.assign(window.QM_UI, {
    toast,
  });
})();
