(function () {
  "use strict";
  // The daily quote: likes and comments (the sentence itself is the key of the three maps) and
  // the user's own contributed sentences.

  const {
    commit, uid, recordTrace, list, obj, findById, replaceById, removeById, put, str, now, trashEntry, withTrash,
  } = window.QM_ACTIONS_BASE;

  function toggleQuoteLike(sentence) {
    const s = str(sentence);
    if (!s) return;
    const likes = { ...obj("quoteLikes") };
    const liked = { ...obj("quoteLiked") };
    const stored = Number(likes[s]);
    if (liked[s] === true) {
      delete liked[s];
      put(likes, s, (stored || 1) - 1);
    } else {
      put(liked, s, true);
      put(likes, s, (stored || 0) + 1);
    }
    commit({ quoteLikes: likes, quoteLiked: liked });
  }

  function addQuoteComment(sentence, text) {
    const s = str(sentence);
    const t = str(text).trim();
    if (!s || !t) return;
    const comments = { ...obj("quoteComments") };
    const before = Object.prototype.hasOwnProperty.call(comments, s) && Array.isArray(comments[s]) ? comments[s] : [];
    put(comments, s, [...before, { id: uid(), text: t, at: now() }]);
    commit({ quoteComments: comments });
  }

  function addUserQuote(text, author) {
    const t = str(text).trim();
    if (!t) return null;
    const quote = { id: uid(), text: t, author: str(author), at: now() };
    commit({
      userQuotes: [quote, ...list("userQuotes")],
      trace: recordTrace("quote", "投稿了每日一句", quote.id),
    });
    return quote;
  }

  function updateUserQuote(id, text, author) {
    const t = str(text).trim();
    const old = findById("userQuotes", id);
    if (!t || !old) return false;
    // An edit replaces the sentence whole and keeps its place in time.
    commit({ userQuotes: replaceById(list("userQuotes"), id, () => ({ id, text: t, author: str(author), at: old.at })) });
    return true;
  }

  function quoteTrashTitle(text) {
    const chars = Array.from((str(text) || "(无标题)").trim());
    return chars.length > 20 ? chars.slice(0, 20).join("") + "…" : chars.join("");
  }

  function deleteUserQuote(id) {
    const quote = findById("userQuotes", id);
    if (!quote) return;
    commit({
      userQuotes: removeById(list("userQuotes"), id),
      trash: withTrash(trashEntry("quote", quoteTrashTitle(quote.text), quote)),
      trace: recordTrace("quote", "删掉了一条投稿", ""),
    });
  }

  Object.assign(window.QM_ACTIONS, {
    toggleQuoteLike, addQuoteComment, addUserQuote, updateUserQuote, deleteUserQuote,
  });
})();
