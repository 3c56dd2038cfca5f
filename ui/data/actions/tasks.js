(function () {
  "use strict";
  // Tasks and schedule entries (todos), and the task list's project names (mine.todoTags).

  const {
    commit, uid, recordTrace, list, findById, overlay, replaceById, removeById, str, now, trashEntry, withTrash, obj, without,
  } = window.QM_ACTIONS_BASE;
  const { isObj } = window.QM_VALUES;

  function addTodo(patch) {
    const p = isObj(patch) ? patch : {};
    const title = str(p.title).trim();
    if (!title) return null;
    const id = p.id || uid();
    const todo = { id, title, done: false, time: "", date: "", tag: "", note: "", created: now(), ...p };
    todo.title = title;
    todo.id = id;
    commit({ todos: [todo, ...list("todos")] });
    return todo;
  }

  function updateTodo(id, patch) {
    commit({ todos: replaceById(list("todos"), id, (t) => overlay(t, patch)) });
  }

  function toggleTodo(id) {
    const task = findById("todos", id);
    if (!task) return;
    if (task.done) {
      commit({ todos: replaceById(list("todos"), id, (t) => ({ ...without(t, "doneAt"), done: false })) });
      return;
    }
    commit({
      todos: replaceById(list("todos"), id, (t) => ({ ...t, done: true, doneAt: now() })),
      trace: recordTrace("todo_done", "完成了待办「" + str(task.title) + "」", id),
    });
  }

  function deleteTodo(id) {
    const task = findById("todos", id);
    if (!task) return;
    commit({ todos: removeById(list("todos"), id), trash: withTrash(trashEntry("todo", task.title, task)) });
  }

  function setTodoQuadrant(id, q) {
    updateTodo(id, { q: q ? q : null });
  }

  function setTodoTags(tags) {
    const names = (Array.isArray(tags) ? tags : []).map((s) => str(s).trim()).filter(Boolean);
    commit({ mine: { ...obj("mine"), todoTags: names } });
  }

  Object.assign(window.QM_ACTIONS, {
    addTodo, updateTodo, toggleTodo, deleteTodo, setTodoQuadrant, setTodoTags,
  });
})();
