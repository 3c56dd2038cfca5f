// What the activity trace adds to the app, read at start; its code attaches to this registration.
QM_REGISTRY.declare({
  id: "trace", name: "途迹", icon: "sparkles",
  dock: { order: 100 },
});
