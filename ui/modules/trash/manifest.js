// What the recycle bin adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "trash", name: "回收站", icon: "trash",
  menu: [{ act: "trash", group: "go", order: 70, icon: "trash", label: "回收站" }],
});
