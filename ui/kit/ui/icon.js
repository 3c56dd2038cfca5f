(function () {
  "use strict";
  // Icons from the line and filled sets of kit/icons.js, and the icon that stands for a goal's emoji.

  const { trusted } = window.QM_UI;
  const EMOJI_ICON = {
    "🔥": "fire", "💧": "droplet", "🏃": "run", "📖": "book", "💪": "dumbbell", "🧘": "meditation",
    "✍": "edit", "🌅": "sunrise", "🚀": "rocket", "🧭": "compass", "📚": "books", "💼": "briefcase",
    "🎨": "palette", "🌱": "sprout", "🌟": "star",
  };

  function icon(name, size) {
    const set = window.QM_ICONS || { LINE: {}, FILLED: {} };
    const line = Object.prototype.hasOwnProperty.call(set.LINE, name) ? set.LINE[name] : null;
    const filled = Object.prototype.hasOwnProperty.call(set.FILLED, name) ? set.FILLED[name] : null;
    if (!line && !filled) return "";
    const px = size || 16;
    const paint = line
      ? 'fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"'
      : 'fill="currentColor" stroke="none"';
    return trusted(`<svg class="ic" width="${px}" height="${px}" viewBox="0 0 24 24" ${paint} aria-hidden="true" focusable="false"><path d="${line || filled}"/></svg>`);
  }

  function iconForEmoji(emoji) {
    const key = String(emoji === null || emoji === undefined ? "" : emoji).replace(/\uFE0F/g, "").trim();
    return Object.prototype.hasOwnProperty.call(EMOJI_ICON, key) ? EMOJI_ICON[key] : "tag";
  }

  Object.assign(window.QM_UI, {
    icon, iconForEmoji,
  });
})();
