(function () {
  "use strict";
  // Colours stored as "#RRGGBB" (theme lines, trace types, projects) turned into tinted
  // backgrounds: the same red, green and blue at a given opacity.

  const HEX = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/;

  function isHex(color) {
    return typeof color === "string" && HEX.test(color);
  }

  /** The colour as "rgba(r, g, b, alpha)"; "" when it is not of the form #RRGGBB. */
  function tint(color, alpha = 0.16) {
    const m = HEX.exec(typeof color === "string" ? color : "");
    if (!m) return "";
    const [r, g, b] = m.slice(1).map((h) => parseInt(h, 16));
    return `rgba(${r}, ${g}, ${b}, ${alpha})`;
  }

  window.QM_COLOR = { isHex, tint };
})();
