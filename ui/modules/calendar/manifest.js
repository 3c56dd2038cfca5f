// What the calendar adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "calendar", name: "日历", icon: "calendar",
  dock: { order: 20, default: true },
  routes: [{ word: "calendar", order: 10 }],
});
