// What the invitations adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "invite", name: "邀请好友", icon: "userPlus",
  menu: [{ act: "invite", group: "help", order: 30, icon: "userPlus", label: "邀请好友" }],
  trace: [{ type: "invite", icon: "userPlus", color: "#14B8A6" }],
});
