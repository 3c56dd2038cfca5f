// What the user center adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "usercenter", name: "用户中心", icon: "user",
  menu: [
    { act: "user", group: "head", call: "open", arg: "myinfo" },
    { act: "user-center", group: "go", order: 10, icon: "settings", label: "设置中心", call: "open", arg: "general", missing: "用户中心" },
    { act: "faq", group: "help", order: 10, icon: "help", label: "常见问题", call: "openFaq" },
  ],
});
