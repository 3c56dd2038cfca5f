(function () {
  "use strict";
  // The pomodoro's writers: a finished session and the preferences, each one commit of the synced
  // pomodoro record (built by the rules, every key of other clients kept).

  const R = window.QM_POMO_RULES;
  const synced = () => window.QM_STORE.field("pomodoro");

  /** Records a finished session (the newest 500 kept) with the preferences in use. */
  function addPomodoroSession(session, prefs) {
    window.QM_ACTIONS.commit({ pomodoro: R.withSession(synced(), session, prefs) });
  }

  function setPomodoroPrefs(prefs) {
    window.QM_ACTIONS.commit({ pomodoro: R.withPrefs(synced(), prefs) });
  }

  Object.assign(window.QM_ACTIONS, { addPomodoroSession, setPomodoroPrefs });
})();
