// What the course timetable adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "course", name: "课程表", icon: "books",
  dock: { order: 110 },
  bin: [{ kind: "course", field: "courses", label: "课程", order: 70 }],
});
