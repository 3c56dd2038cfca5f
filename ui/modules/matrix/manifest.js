// What the priority matrix adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "matrix", name: "四象限", icon: "grid",
  dock: { order: 40, default: true },
  routes: [{ word: "matrix", order: 40 }],
});
