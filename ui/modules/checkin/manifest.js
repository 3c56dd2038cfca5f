// What the check-in goals adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "checkin", name: "打卡", icon: "fire",
  dock: { order: 60 },
  bin: [{ kind: "goal", field: "goals", label: "打卡", order: 30 }],
  trace: [{ type: "checkin", icon: "fire", color: "#F59E0B" }],
});
