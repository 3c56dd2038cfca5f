// What the anniversaries and birthdays adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "countdown", name: "纪念日", icon: "cake",
  dock: { order: 70 },
  routes: [{ word: "countdown", order: 60 }],
  bin: [
    { kind: "countdown", field: "countdowns", label: "纪念日", order: 40 },
    { kind: "birthday", field: "birthdays", label: "生日", order: 50 },
  ],
});
