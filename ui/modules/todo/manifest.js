// What the task list adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "todo", name: "清单", icon: "list",
  dock: { order: 10, default: true },
  routes: [{ word: "todo", order: 20 }],
  bin: [{ kind: "todo", field: "todos", label: "待办", order: 10 }],
  trace: [{ type: "todo_done", icon: "checkCircle", color: "#5B4BDB" }],
});
