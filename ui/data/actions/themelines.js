(function () {
  "use strict";
  // Theme lines and the theme-line filter.

  const {
    commit, uid, recordTrace, list, findById, without, replaceById, removeById, str, now, trashEntry, withTrash,
  } = window.QM_ACTIONS_BASE;
  const { isObj } = window.QM_VALUES;
  const TL_STATUSES = ["active", "done", "paused", "archived"];

  function addThemeLine(patch) {
    const p = isObj(patch) ? patch : {};
    const name = str(p.name).trim();
    if (!name) return null;
    const line = {
      id: uid(), name, description: str(p.description), icon: p.icon ? String(p.icon) : "🚀",
      color: p.color ? String(p.color) : "#5B4BDB", category: p.category ? String(p.category) : "生活",
      status: "active", start: "", end: "", created: now(),
    };
    commit({
      themeLines: [line, ...list("themeLines")],
      trace: recordTrace("tl_new", "开启了新旅程「" + name + "」", line.id),
    });
    return line;
  }

  function setThemeLineStatus(id, status) {
    if (!TL_STATUSES.includes(status)) return;
    const line = findById("themeLines", id);
    if (!line) return;
    const patch = { themeLines: replaceById(list("themeLines"), id, (l) => ({ ...l, status })) };
    if (status === "done" && line.status !== "done") {
      patch.trace = recordTrace("tl_done", "完成了旅程「" + str(line.name) + "」", id);
    }
    commit(patch);
  }

  function deleteThemeLine(id) {
    const line = findById("themeLines", id);
    if (!line) return;
    commit({
      todos: list("todos").map((t) => (isObj(t) && t.themeLineId === id ? without(t, "themeLineId") : t)),
      themeLines: removeById(list("themeLines"), id),
      trash: withTrash(trashEntry("themeLine", line.name, line)),
    });
  }

  function setTlFilter(f) {
    if (TL_STATUSES.includes(f)) commit({ tlFilter: f });
  }

  Object.assign(window.QM_ACTIONS, {
    addThemeLine, setThemeLineStatus, deleteThemeLine, setTlFilter,
  });
})();
