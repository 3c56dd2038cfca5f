(function () {
  "use strict";
  // The course timetable: one object, rebuilt from its known keys on every write.

  const {
    restorers, commit, uid, hasId, replaceById, removeById, str, isNum, clamp, trashEntry, withTrash, store,
  } = window.QM_ACTIONS_BASE;
  const { isObj } = window.QM_VALUES;
  const COURSES_MAX = 100;
  const HIGHEST_PERIOD = 12;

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

  // A course comes back from the bin into the timetable's items (once), not at the head of a list.
  restorers.course = (payload, rest) => {
    const table = courseTable();
    const course = normalizeCourseItem(payload);
    const items = table.items.some((c) => c.id === course.id) ? table.items : [...table.items, course];
    commit({ courses: { ...table, items }, trash: rest });
  };

  Object.assign(window.QM_ACTIONS, {
    courseTable, defaultCourseTable, normalizeCourseItem,
    addCourse, updateCourse, deleteCourse, clearCourses, setCourseTerm, setCourseConfig,
  });
})();
