// What the member center adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "member", name: "会员中心", icon: "shield",
  menu: [
    { act: "member", group: "go", order: 40, icon: "shield", label: "会员中心" },
    { act: "points", group: "go", order: 50, icon: "star", label: "积分活动", call: "gotoPoints", account: true, missing: "会员中心" },
  ],
});
