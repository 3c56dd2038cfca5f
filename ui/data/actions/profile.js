(function () {
  "use strict";
  // The user's own record (mine): the profile fields the user center edits.

  const { commit, obj } = window.QM_ACTIONS_BASE;

  /** `mine` with one key changed and every other key kept (nickname, avatar, masked phone…). */
  function setMineField(key, value) {
    commit({ mine: { ...obj("mine"), [key]: value } });
  }

  Object.assign(window.QM_ACTIONS, {
    setMineField,
  });
})();
