// What the friend list adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "friends", name: "好友管理", icon: "users",
  menu: [{ act: "friends", group: "go", order: 80, icon: "users", label: "好友管理", account: true }],
});
