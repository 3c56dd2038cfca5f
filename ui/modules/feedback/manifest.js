// What the feedback form adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "feedback", name: "意见反馈", icon: "send",
  menu: [{ act: "feedback", group: "help", order: 20, icon: "send", label: "意见反馈" }],
});
