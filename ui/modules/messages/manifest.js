// What the message center adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "messages", name: "消息中心", icon: "bell",
  menu: [{ act: "messages", group: "go", order: 20, icon: "bell", label: "消息中心" }],
});
