"use strict";
// The course form against the real store and write actions: slot clamping, one item per slot,
// the 100-course limit, and tables synced from other clients in bad shape.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createDevice, clone } = require("./sync-double");

const COURSE_SCRIPTS = ["lib/lunar.js", "modules/course/term.js", "modules/course/grid.js", "modules/course/form.js"];

function device(courses) {
  const storage = courses === undefined ? undefined : { qimu_payload_v1: JSON.stringify({ courses }) };
  const dev = createDevice({ storage, ui: true });
  dev.page.load(COURSE_SCRIPTS);
  const w = dev.window;
  return { ...dev, F: w.QM_COURSE_FORM, G: w.QM_COURSE_GRID, date: (y, m, d) => new w.Date(y, m - 1, d) };
}
const items = (dev) => clone(dev.actions.courseTable().items);
const slot = (weekday, period, span, weeks = "") => ({ weekday, period, span, weeks });

test("form slots stay inside the day: an add-mode cell in period 15 of 20 opens at period 12", () => {
  const dev = device({ periodsPerDay: 20 });
  const { F, actions } = dev;
  const draft = F.newDraft(actions.courseTable(), { weekday: 5, period: 15 }, dev.date(2026, 3, 4));
  assert.deepEqual(clone(draft.slots), [slot(5, 12, 1)]);
  assert.equal(draft.color, "#5B4BDB");

  const today = F.newDraft(actions.courseTable(), null, dev.date(2026, 3, 8)); // a Sunday
  assert.deepEqual(clone(today.slots), [slot(7, 1, 1)]);

  actions.setCourseConfig({ periodsPerDay: 8 });
  const edited = F.draftFromItem(actions.courseTable(), { id: "x", name: "n", weekday: 2, period: 12, span: 5, weeks: "" });
  assert.deepEqual(clone(edited.slots), [slot(2, 8, 1)]);
  assert.deepEqual(clone(F.clampSlot(slot(1, 6, 9), 8)), slot(1, 6, 3));
  assert.deepEqual(clone(F.withPeriods(slot(1, 5, 1), 5, 2)), slot(1, 5, 1), "an end before the start is raised");
  assert.deepEqual(clone(F.withPeriods(slot(1, 5, 1), 3, 6)), slot(1, 3, 4));
  dev.page.close();
});

test("saving a course with three slots writes three items sharing name, teacher, room and colour", () => {
  const dev = device();
  const { F, actions } = dev;
  let draft = F.newDraft(actions.courseTable(), { weekday: 1, period: 1 }, dev.date(2026, 3, 4));
  draft = { ...draft, name: "  高数 ", teacher: " 王老师 ", room: "A101", color: "#10B981" };
  draft = F.addSlot(F.addSlot(draft));
  draft.slots[1] = slot(3, 3, 2, "1-16双");
  draft.slots[2] = slot(5, 7, 2, "3单");
  assert.equal(F.save(draft).ok, true);
  const saved = items(dev);
  assert.deepEqual(saved.map((c) => [c.name, c.teacher, c.room, c.color]), Array(3).fill(["高数", "王老师", "A101", "#10B981"]));
  assert.deepEqual(saved.map((c) => [c.weekday, c.period, c.span, c.weeks]), [[1, 1, 1, ""], [3, 3, 2, "1-16双"], [5, 7, 2, "3单"]]);
  assert.equal(new Set(saved.map((c) => c.id)).size, 3);
  assert.equal(F.newDraft(actions.courseTable(), null, dev.date(2026, 3, 4)).color, "#EF4444", "the next course takes the next colour");

  // Editing: the first slot keeps the item's id, a further slot becomes a new item.
  const other = saved[1];
  let edit = F.draftFromItem(actions.courseTable(), saved[0]);
  edit = F.addSlot({ ...edit, room: "B202" });
  edit.slots[1] = slot(2, 4, 1);
  assert.equal(F.save(edit).ok, true);
  const after = items(dev);
  assert.equal(after.length, 4);
  assert.deepEqual([after[0].id, after[0].room], [saved[0].id, "B202"]);
  assert.deepEqual(after[1], other, "the course's other items are untouched");
  assert.deepEqual([after[3].weekday, after[3].period, after[3].room], [2, 4, "B202"]);
  dev.page.close();
});

test("refusals leave the table as it was: no name, more than 100 courses", () => {
  const full = Array.from({ length: 99 }, (_, i) => ({ id: "c" + i, name: "课" + i, weekday: 1, period: 1, span: 1 }));
  const dev = device({ items: full });
  const { F, actions, store } = dev;
  const before = JSON.stringify(store.field("courses"));
  const draft = F.addSlot({ ...F.newDraft(actions.courseTable(), null, dev.date(2026, 3, 4)), name: "新课" });
  assert.deepEqual(clone(F.save({ ...draft, name: "   " })), { ok: false, error: "先给课程起个名字" });
  assert.deepEqual(clone(F.save(draft)), { ok: false, error: "课程最多 100 条" });
  assert.equal(JSON.stringify(store.field("courses")), before);

  assert.equal(F.save({ ...draft, slots: draft.slots.slice(0, 1) }).ok, true, "the 100th course fits");
  // Editing in a full table: the edited slot fits, an added slot would be the 101st.
  const edit = F.draftFromItem(actions.courseTable(), items(dev)[0]);
  assert.deepEqual(clone(F.save(F.addSlot({ ...edit, name: "改" }))), { ok: false, error: "课程最多 100 条" });
  assert.equal(F.save({ ...edit, name: "改" }).ok, true);
  assert.equal(items(dev)[0].name, "改");
  assert.equal(items(dev).length, 100);
  dev.page.close();
});

test("an item deleted elsewhere while its form was open is saved as a new item, not lost", () => {
  const dev = device({ items: [{ id: "gone", name: "物理", weekday: 2, period: 3, span: 2 }] });
  const { F, actions } = dev;
  const draft = F.draftFromItem(actions.courseTable(), items(dev)[0]);
  actions.deleteCourse("gone");
  assert.equal(F.save({ ...draft, room: "实验楼" }).ok, true);
  assert.deepEqual(items(dev).map((c) => [c.name, c.room, c.weekday, c.period, c.span]), [["物理", "实验楼", 2, 3, 2]]);
  dev.page.close();
});

test("a table synced in bad shape is drawn without throwing and keeps every block inside the grid", () => {
  const junk = {
    startDate: "二零二五年", totalWeeks: "20", periodsPerDay: 99, skipHolidays: "yes", gradeYear: "3",
    items: [
      ...Array.from({ length: 150 }, (_, i) => ({ id: "s" + i, name: "课" + i, weekday: (i % 7) + 1, period: (i % 12) + 1, span: 2 })),
      { id: 5, name: "<img src=x onerror=alert(1)>", weekday: "3", period: -4, span: 40, weeks: "1-3".repeat(3400), color: "javascript:x" },
      { id: "f", name: 7, weekday: 2.5, period: 11.5, span: 1.5, weeks: ["1"] },
      null, "x", [1],
    ],
  };
  const dev = device(junk);
  const { G, F, actions } = dev;
  const table = actions.courseTable();
  assert.equal(table.items.length, 152, "nothing synced is dropped");
  assert.deepEqual([table.startDate, table.totalWeeks, table.periodsPerDay, table.skipHolidays, table.gradeYear],
    ["二零二五年", 20, 20, false, 0]);
  for (let d = 2; d <= 8; d++) {
    for (const b of G.dayBlocks(table, dev.date(2026, 3, d), 1)) {
      assert.ok(Number.isInteger(b.first) && Number.isInteger(b.last), b.item.id);
      assert.ok(b.first >= 1 && b.first <= b.last && b.last <= table.periodsPerDay, b.item.id);
      assert.match(G.colorOf(b.item), /^#[0-9A-Fa-f]{6}$/);
    }
  }
  const markup = G.dayBlocks(table, dev.date(2026, 3, 2), 1).find((b) => b.item.id === "5");
  assert.equal(markup.item.name, "<img src=x onerror=alert(1)>", "names stay text; drawing escapes them");
  const draft = { ...F.newDraft(table, null, dev.date(2026, 3, 4)), name: "再加一门" };
  assert.deepEqual(clone(F.save(draft)), { ok: false, error: "课程最多 100 条" });
  dev.page.close();
});
