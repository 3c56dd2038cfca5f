// What the data export adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "exportdata", name: "导出数据", icon: "download",
  menu: [{ act: "export", group: "go", order: 60, icon: "download", label: "导出数据" }],
});
