// What the notes adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "memo", name: "笔记", icon: "note",
  dock: { order: 30, default: true },
  routes: [{ word: "memo", order: 30 }],
  bin: [{ kind: "memo", field: "memos", label: "笔记", order: 20, card: true }],
  trace: [{ type: "memo", icon: "note", color: "#3B82F6" }],
});
