(function () {
  "use strict";
  // Check-in goals, their check-ins and each day's note and photo.

  const {
    commit, uid, recordTrace, list, findById, replaceById, removeById, str, clamp, now, today, trashEntry, withTrash,
  } = window.QM_ACTIONS_BASE;
  const { isObj } = window.QM_VALUES;

  function addGoal(patch) {
    const p = isObj(patch) ? patch : {};
    const name = str(p.name).trim();
    if (!name) return null;
    const n = Number(p.target);
    const goal = {
      id: uid(), name, emoji: p.emoji ? String(p.emoji) : "🔥", target: clamp(n || 30, 1, 3650),
      checkins: [], checkinLogs: [], created: now(),
    };
    commit({ goals: [goal, ...list("goals")] });
    return goal;
  }

  function toggleCheckin(goalId) {
    const goal = findById("goals", goalId);
    if (!goal) return { ok: false };
    const date = today();
    const days = Array.isArray(goal.checkins) ? goal.checkins : [];
    const undone = days.includes(date);
    const checkins = undone ? days.filter((d) => d !== date) : [...days, date];
    const patch = { goals: replaceById(list("goals"), goalId, (g) => ({ ...g, checkins })) };
    if (!undone) patch.trace = recordTrace("checkin", "打卡：" + str(goal.name), goalId);
    commit(patch);
    return { ok: true, undone, date };
  }

  function deleteGoal(id) {
    const goal = findById("goals", id);
    if (!goal) return false;
    commit({ goals: removeById(list("goals"), id), trash: withTrash(trashEntry("goal", goal.name, goal)) });
    return true;
  }

  function saveCheckinLog(goalId, date, note, image) {
    const day = str(date).trim();
    if (!/^\d{4}-\d{2}-\d{2}$/.test(day)) return false;
    const goal = findById("goals", goalId);
    if (!goal) return false;
    const logs = (Array.isArray(goal.checkinLogs) ? goal.checkinLogs : []).filter(Boolean);
    const old = logs.find((l) => isObj(l) && l.date === day) || {};
    const log = {
      ...old,
      date: day,
      note: note === null || note === undefined ? str(old.note) : String(note),
      image: image === null || image === undefined ? str(old.image) : String(image),
    };
    const others = logs.filter((l) => !(isObj(l) && l.date === day));
    const checkinLogs = [...others, log].sort((a, b) => (str(a.date) < str(b.date) ? -1 : str(a.date) > str(b.date) ? 1 : 0));
    commit({ goals: replaceById(list("goals"), goalId, (g) => ({ ...g, checkinLogs })) });
    return true;
  }

  Object.assign(window.QM_ACTIONS, {
    addGoal, toggleCheckin, deleteGoal, saveCheckinLog,
  });
})();
