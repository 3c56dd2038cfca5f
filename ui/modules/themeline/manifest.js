// What the theme lines adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "themeline", name: "主题线", icon: "route",
  dock: { order: 80 },
  bin: [{ kind: "themeLine", field: "themeLines", label: "主题线", order: 60 }],
  trace: [
    { type: "tl_new", icon: "route", color: "#8B5CF6" },
    { type: "tl_done", icon: "flag", color: "#10B981" },
  ],
});
