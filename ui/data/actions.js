(function () {
  "use strict";

  // Every change of user data is one of these actions, and each makes exactly one commit. A record
  // is edited by overlaying the changed keys on a copy, never rebuilt from the keys known here:
  // other clients keep data in the same records (sub-tasks, collaborators, images...).

  const FIELDS = window.QM_FIELDS;
  const TRASH_KEEP_MS = FIELDS.get("trash").maxAgeMs;
  const TRASH_MAX = FIELDS.maxOf("trash");
  const TRACE_MAX = FIELDS.maxOf("trace");
  const COURSES_MAX = 100;
  const HIGHEST_PERIOD = 12;
  const TL_STATUSES = ["active", "done", "paused", "archived"];

  const store = () => window.QM_STORE;
  const { isObj } = window.QM_VALUES;
  const isNum = (v) => typeof v === "number" && Number.isFinite(v);
  const str = (v) => (v === undefined || v === null ? "" : String(v));
  const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n));
  const now = () => Date.now();

  /** A list field as a list: anything else reads as empty before it is added to. */
  function list(key) {
    const v = store().field(key);
    return Array.isArray(v) ? v : [];
  }

  function obj(key) {
    const v = store().field(key);
    return isObj(v) ? v : {};
  }

  // A record without an id cannot be addressed: an id argument that is missing matches nothing.
  const hasId = (r, id) => isObj(r) && id !== undefined && id !== null && id !== "" && r.id === id;
  const findById = (key, id) => list(key).find((r) => hasId(r, id));

  /** Copy of `record` overlaid with `patch`; keys given null (or undefined) are removed. */
  function overlay(record, patch) {
    const out = { ...record, ...(isObj(patch) ? patch : {}) };
    for (const k of Object.keys(out)) if (out[k] === null || out[k] === undefined) delete out[k];
    return out;
  }

  function without(record, ...keys) {
    const out = { ...record };
    for (const k of keys) delete out[k];
    return out;
  }

  const replaceById = (items, id, fn) => items.map((r) => (hasId(r, id) ? fn(r) : r));
  const removeById = (items, id) => items.filter((r) => !hasId(r, id));

  /** Sets a key of a map whose keys are user text (a sentence may be "__proto__"). */
  function put(map, key, value) {
    Object.defineProperty(map, key, { value, enumerable: true, writable: true, configurable: true });
    return map;
  }

  function today() {
    const ui = window.QM_UI;
    if (ui && typeof ui.todayStr === "function") return ui.todayStr();
    const d = new Date();
    const p = (n) => String(n).padStart(2, "0");
    return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
  }

  // ---- ids, trace, trash, commit

  // Four random characters leave a few-percent chance of a repeat among hundreds of ids made in
  // one millisecond (a batch import); ids already handed out in this millisecond are drawn again.
  let uidMs = -1;
  const uidsThisMs = new Set();
  function uid() {
    const ms = now();
    if (ms !== uidMs) {
      uidMs = ms;
      uidsThisMs.clear();
    }
    let id;
    do {
      id = ms.toString(36) + (Math.random().toString(36) + "0000").slice(2, 6);
    } while (uidsThisMs.has(id));
    uidsThisMs.add(id);
    return id;
  }

  function recordTrace(type, text, refId) {
    const entry = { id: uid(), ts: now(), type, text, refId: str(refId) };
    return [entry, ...list("trace")].slice(0, TRACE_MAX);
  }

  function trashEntry(kind, title, record) {
    return { id: uid(), kind, title: str(title), deletedAt: now(), payload: record };
  }

  /** The current trash list with new entries at the head (given oldest first), cut to the limit. */
  function withTrash(...entries) {
    return [...entries.reverse(), ...list("trash")].slice(0, TRASH_MAX);
  }

  function commit(patch, opts) {
    if (!isObj(patch)) return;
    const trash = list("trash");
    const t = now();
    const kept = trash.filter((e) => isObj(e) && isNum(e.deletedAt) && e.deletedAt > 0 && t - e.deletedAt < TRASH_KEEP_MS);
    const stored = store().field("trash");
    const pruned = kept.length !== trash.length || !Array.isArray(stored);
    const own = Object.prototype.hasOwnProperty.call(patch, "trash");
    store().commit(pruned && !own ? { ...patch, trash: kept } : patch, opts);
  }

  function ensureInviteCode() {
    const cloud = window.QM_CLOUD;
    if (!cloud || typeof cloud.inviteCodeFor !== "function") return "";
    let code;
    try {
      const status = typeof cloud.status === "function" ? cloud.status() : null;
      const id = str(status && status.uid).trim();
      if (!id) return "";
      code = cloud.inviteCodeFor(id);
    } catch (e) {
      console.warn("[actions] invite code not computed", e);
      return "";
    }
    const raw = store().field("invite");
    const inv = isObj(raw) ? raw : {};
    const stored = {
      code: typeof inv.code === "string" ? inv.code : "",
      count: isNum(inv.count) ? inv.count : 0,
      days: isNum(inv.days) ? inv.days : 0,
    };
    if (stored.code !== code) commit({ invite: { ...stored, code } });
    try {
      if (typeof cloud.api === "function") Promise.resolve(cloud.api("POST", "/invite/claim", { code })).catch(() => {});
    } catch (_) {
      // fire and forget
    }
    return code;
  }

  // ---- tasks

  function addTodo(patch) {
    const p = isObj(patch) ? patch : {};
    const title = str(p.title).trim();
    if (!title) return null;
    const id = p.id || uid();
    const todo = { id, title, done: false, time: "", date: "", tag: "", note: "", created: now(), ...p };
    todo.title = title;
    todo.id = id;
    commit({ todos: [todo, ...list("todos")] });
    return todo;
  }

  function updateTodo(id, patch) {
    commit({ todos: replaceById(list("todos"), id, (t) => overlay(t, patch)) });
  }

  function toggleTodo(id) {
    const task = findById("todos", id);
    if (!task) return;
    if (task.done) {
      commit({ todos: replaceById(list("todos"), id, (t) => ({ ...without(t, "doneAt"), done: false })) });
      return;
    }
    commit({
      todos: replaceById(list("todos"), id, (t) => ({ ...t, done: true, doneAt: now() })),
      trace: recordTrace("todo_done", "完成了待办「" + str(task.title) + "」", id),
    });
  }

  function deleteTodo(id) {
    const task = findById("todos", id);
    if (!task) return;
    commit({ todos: removeById(list("todos"), id), trash: withTrash(trashEntry("todo", task.title, task)) });
  }

  function setTodoQuadrant(id, q) {
    updateTodo(id, { q: q ? q : null });
  }

  function setTodoTags(tags) {
    const names = (Array.isArray(tags) ? tags : []).map((s) => str(s).trim()).filter(Boolean);
    commit({ mine: { ...obj("mine"), todoTags: names } });
  }

  // ---- notes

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

  // ---- anniversaries and birthdays (one view, two fields)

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

  // ---- goals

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

  // ---- theme lines

  function addThemeLine(patch) {
    const p = isObj(patch) ? patch : {};
    const name = str(p.name).trim();
    if (!name) return null;
    const line = {
      id: uid(), name, description: str(p.description), icon: p.icon ? String(p.icon) : "🚀",
      color: p.color ? String(p.color) : "#5B4BDB", category: p.category ? String(p.category) : "生活",
      status: "active", start: "", end: "", created: now(),
    };
    commit({
      themeLines: [line, ...list("themeLines")],
      trace: recordTrace("tl_new", "开启了新旅程「" + name + "」", line.id),
    });
    return line;
  }

  function setThemeLineStatus(id, status) {
    if (!TL_STATUSES.includes(status)) return;
    const line = findById("themeLines", id);
    if (!line) return;
    const patch = { themeLines: replaceById(list("themeLines"), id, (l) => ({ ...l, status })) };
    if (status === "done" && line.status !== "done") {
      patch.trace = recordTrace("tl_done", "完成了旅程「" + str(line.name) + "」", id);
    }
    commit(patch);
  }

  function deleteThemeLine(id) {
    const line = findById("themeLines", id);
    if (!line) return;
    commit({
      todos: list("todos").map((t) => (isObj(t) && t.themeLineId === id ? without(t, "themeLineId") : t)),
      themeLines: removeById(list("themeLines"), id),
      trash: withTrash(trashEntry("themeLine", line.name, line)),
    });
  }

  function setTlFilter(f) {
    if (TL_STATUSES.includes(f)) commit({ tlFilter: f });
  }

  // ---- daily quote (the sentence itself is the key of the three maps)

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

  // ---- course timetable (one object, rebuilt from its known keys on every write)

  function defaultCourseTable() {
    return window.QM_FIELDS.blankOf("courses");
  }

  function readCourseItem(it) {
    const period = isNum(it.period) && it.period >= 1 && it.period <= HIGHEST_PERIOD ? it.period : 1;
    const span = Math.min(isNum(it.span) && it.span >= 1 ? it.span : 1, HIGHEST_PERIOD);
    return {
      id: str(it.id), name: str(it.name), teacher: str(it.teacher), room: str(it.room),
      weekday: isNum(it.weekday) ? clamp(it.weekday, 1, 7) : 1, period, span,
      weeks: str(it.weeks), color: str(it.color),
    };
  }

  function courseTable() {
    const raw = store().field("courses");
    const t = isObj(raw) ? raw : {};
    let periodsPerDay = 12;
    if (isNum(t.periodsPerDay)) periodsPerDay = t.periodsPerDay < 1 ? 12 : Math.min(t.periodsPerDay, 20);
    return {
      startDate: str(t.startDate),
      totalWeeks: isNum(t.totalWeeks) && t.totalWeeks >= 1 && t.totalWeeks <= 40 ? t.totalWeeks : 20,
      items: (Array.isArray(t.items) ? t.items : []).filter(isObj).map(readCourseItem),
      tableName: str(t.tableName),
      grade: str(t.grade),
      gradeYear: isNum(t.gradeYear) ? clamp(t.gradeYear, 0, 12) : 0,
      periodsPerDay,
      skipHolidays: t.skipHolidays === true,
    };
  }

  /** Form values (numbers or numeric text) as a valid item of the current table. */
  function normalizeCourseItem(input) {
    const p = isObj(input) ? input : {};
    const num = (v) => (typeof v === "string" && v.trim() !== "" ? Number(v) : isNum(v) ? v : NaN);
    const highest = Math.min(courseTable().periodsPerDay, HIGHEST_PERIOD);
    const period = Math.min(num(p.period) >= 1 ? num(p.period) : 1, highest);
    const span = Math.min(num(p.span) >= 1 ? num(p.span) : 1, highest - period + 1);
    const weekday = Number.isFinite(num(p.weekday)) ? clamp(num(p.weekday), 1, 7) : 1;
    return {
      id: p.id ? String(p.id) : uid(), name: str(p.name).trim(), teacher: str(p.teacher).trim(),
      room: str(p.room).trim(), weekday, period, span, weeks: str(p.weeks).trim(), color: str(p.color).trim(),
    };
  }

  function addCourse(item) {
    const table = courseTable();
    if (table.items.length >= COURSES_MAX) return null;
    const course = normalizeCourseItem(item);
    if (!course.name) return null;
    commit({ courses: { ...table, items: [...table.items, course] } });
    return course;
  }

  function updateCourse(item) {
    const course = normalizeCourseItem(item);
    if (!course.name) return;
    const table = courseTable();
    commit({ courses: { ...table, items: replaceById(table.items, course.id, () => course) } });
  }

  function deleteCourse(id) {
    const table = courseTable();
    const course = table.items.find((c) => hasId(c, id));
    if (!course) return;
    commit({
      courses: { ...table, items: removeById(table.items, id) },
      trash: withTrash(trashEntry("course", course.name, course)),
    });
  }

  function clearCourses() {
    const table = courseTable();
    if (!table.items.length) return;
    // One entry per course, each put at the head in turn: the last course ends up first.
    const entries = table.items.map((c) => trashEntry("course", c.name, c));
    commit({ courses: { ...table, items: [] }, trash: withTrash(...entries) });
  }

  function setCourseTerm(patch) {
    const p = isObj(patch) ? patch : {};
    const table = courseTable();
    if (typeof p.startDate === "string") table.startDate = p.startDate;
    if (isNum(p.totalWeeks) && p.totalWeeks >= 1 && p.totalWeeks <= 40) table.totalWeeks = p.totalWeeks;
    commit({ courses: table });
  }

  function setCourseConfig(patch) {
    const p = isObj(patch) ? patch : {};
    const table = courseTable();
    if (typeof p.tableName === "string") table.tableName = p.tableName;
    if (typeof p.grade === "string") table.grade = p.grade;
    if (isNum(p.gradeYear)) table.gradeYear = clamp(p.gradeYear, 0, 12);
    if (isNum(p.periodsPerDay) && p.periodsPerDay >= 1 && p.periodsPerDay <= 20) table.periodsPerDay = p.periodsPerDay;
    if (typeof p.skipHolidays === "boolean") table.skipHolidays = p.skipHolidays;
    commit({ courses: table });
  }

  // ---- recycle bin

  /** The list a bin kind is restored into, as its module's manifest declares it; "" for a kind
   * that is not restored into a list (a course goes back into the table) or that nobody declares. */
  function trashTarget(kind) {
    const bin = window.QM_REGISTRY.binKinds().find((k) => k.kind === kind);
    const field = bin ? FIELDS.get(bin.field) : null;
    return field && field.shape === "list" ? field.name : "";
  }

  function restoreTrash(entryId) {
    const trash = list("trash");
    const entry = trash.find((e) => hasId(e, entryId));
    if (!entry || !isObj(entry.payload)) return false;
    const rest = trash.filter((e) => e !== entry);
    if (entry.kind === "course") {
      const table = courseTable();
      const course = normalizeCourseItem(entry.payload);
      const items = table.items.some((c) => c.id === course.id) ? table.items : [...table.items, course];
      commit({ courses: { ...table, items }, trash: rest });
      return true;
    }
    const target = trashTarget(entry.kind);
    if (!target) return false;
    const records = list(target);
    const present = records.some((r) => hasId(r, entry.payload.id));
    commit({ [target]: present ? records : [entry.payload, ...records], trash: rest });
    return true;
  }

  function purgeTrash(entryId) {
    const trash = list("trash");
    const rest = removeById(trash, entryId);
    if (rest.length === trash.length) return false;
    commit({ trash: rest });
    return true;
  }

  function emptyTrash(kinds) {
    const only = Array.isArray(kinds) && kinds.length ? kinds : null;
    commit({ trash: only ? list("trash").filter((e) => !(isObj(e) && only.includes(e.kind))) : [] });
  }

  window.QM_ACTIONS = {
    commit, uid, recordTrace, ensureInviteCode,
    addTodo, updateTodo, toggleTodo, deleteTodo, setTodoQuadrant, setTodoTags,
    addMemo, updateMemo, toggleMemoPin, deleteMemo,
    addRecord, updateRecord, deleteRecord, toggleCountdownPin,
    addGoal, toggleCheckin, deleteGoal, saveCheckinLog,
    addThemeLine, setThemeLineStatus, deleteThemeLine, setTlFilter,
    toggleQuoteLike, addQuoteComment, addUserQuote, updateUserQuote, deleteUserQuote,
    courseTable, defaultCourseTable, normalizeCourseItem,
    addCourse, updateCourse, deleteCourse, clearCourses, setCourseTerm, setCourseConfig,
    trashTarget, restoreTrash, purgeTrash, emptyTrash,
  };
})();
