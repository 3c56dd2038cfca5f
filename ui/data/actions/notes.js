(function () {
  "use strict";
  // Notes (memos).

  const {
    commit, uid, recordTrace, list, findById, overlay, without, replaceById, removeById, str, now, trashEntry, withTrash,
  } = window.QM_ACTIONS_BASE;

  function addMemo(title, body) {
    const t = str(title).trim();
    if (!t) return null;
    const memo = { id: uid(), title: t, body: str(body), created: now() };
    commit({
      memos: [memo, ...list("memos")],
      trace: recordTrace("memo", "记了一条备忘录「" + t + "」", memo.id),
    });
    return memo;
  }

  function updateMemo(id, patch) {
    commit({ memos: replaceById(list("memos"), id, (m) => overlay(m, patch)) });
  }

  function toggleMemoPin(id) {
    commit({ memos: replaceById(list("memos"), id, (m) => (m.pinned ? without(m, "pinned") : { ...m, pinned: true })) });
  }

  function deleteMemo(id) {
    const memo = findById("memos", id);
    if (!memo) return;
    commit({ memos: removeById(list("memos"), id), trash: withTrash(trashEntry("memo", memo.title, memo)) });
  }

  Object.assign(window.QM_ACTIONS, {
    addMemo, updateMemo, toggleMemoPin, deleteMemo,
  });
})();
