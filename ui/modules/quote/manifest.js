// What the daily quote adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "quote", name: "每日一句", icon: "quote",
  dock: { order: 90 },
  bin: [{ kind: "quote", field: "userQuotes", label: "投稿", order: 80, card: true }],
  trace: [{ type: "quote", icon: "quote", color: "#EC4899" }],
});
