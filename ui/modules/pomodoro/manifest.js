// What the pomodoro timer adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "pomodoro", name: "番茄", icon: "clock",
  dock: { order: 50, default: true, settingsName: "番茄钟" },
  routes: [{ word: "pomodoro", order: 50 }],
});
