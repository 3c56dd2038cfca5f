// What the statistics dashboard adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "stats", name: "数据统计", icon: "pie",
  menu: [{ act: "stats", group: "go", order: 30, icon: "pie", label: "数据统计" }],
});
