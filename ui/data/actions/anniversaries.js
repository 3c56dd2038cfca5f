(function () {
  "use strict";
  // Anniversaries (countdowns) and birthdays: one view, two fields.

  const {
    commit, uid, list, findById, overlay, without, replaceById, removeById, str, isNum, now, trashEntry, withTrash,
  } = window.QM_ACTIONS_BASE;
  const { isObj } = window.QM_VALUES;

  const recordField = (type) => (type === "birthday" ? "birthdays" : "countdowns");
  const ANNIVERSARY_OPTIONAL = ["repeat", "pinned", "calendar", "remindDays", "remindTime", "note"];

  function addRecord(type, patch) {
    const p = isObj(patch) ? patch : {};
    const title = str(p.title).trim();
    if (!title) return null;
    let rec;
    if (type === "birthday") {
      rec = {
        id: uid(), person: title, date: str(p.date), gender: p.gender || 0, lunar: Boolean(p.lunar),
        remind: Boolean(p.remind), remindTime: p.remindTime || "09:00", phone: str(p.phone), created: now(),
      };
    } else {
      rec = {
        id: uid(), title, date: str(p.date), note: str(p.note), repeat: p.yearly ? "yearly" : "none",
        pinned: Boolean(p.pinned), created: now(),
      };
      if (p.lunar) rec.calendar = "lunar";
      if (isNum(p.remindDays) && p.remindDays >= 0) {
        rec.remindDays = p.remindDays;
        rec.remindTime = p.remindTime || "09:00";
      }
    }
    const key = recordField(type);
    commit({ [key]: [rec, ...list(key)] });
    return rec;
  }

  function updateRecord(type, id, patch) {
    const key = recordField(type);
    // An anniversary edit restates every optional key it keeps; one left out is switched off.
    const edit = type === "birthday" ? (r) => overlay(r, patch) : (r) => overlay(without(r, ...ANNIVERSARY_OPTIONAL), patch);
    commit({ [key]: replaceById(list(key), id, edit) });
  }

  function deleteRecord(type, id) {
    const key = recordField(type);
    const rec = findById(key, id);
    if (!rec) return;
    const entry = type === "birthday" ? trashEntry("birthday", rec.person, rec) : trashEntry("countdown", rec.title, rec);
    commit({ [key]: removeById(list(key), id), trash: withTrash(entry) });
  }

  function toggleCountdownPin(id) {
    commit({
      countdowns: replaceById(list("countdowns"), id, (r) => (r.pinned ? without(r, "pinned") : { ...r, pinned: true })),
    });
  }

  Object.assign(window.QM_ACTIONS, {
    addRecord, updateRecord, deleteRecord, toggleCountdownPin,
  });
})();
