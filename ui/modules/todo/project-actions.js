(function () {
  "use strict";
  // The projects' writers, each one commit built by the project rules (QM_PROJECTS): a new
  // project, a rename (its tasks and sub-projects follow), a deletion (its tasks go back to
  // "默认", its sub-projects to the top level), and a shared project's collaborators.

  const P = () => window.QM_PROJECTS;
  const commit = (patch) => window.QM_ACTIONS.commit(patch);
  const todos = () => window.QM_STORE.field("todos");
  const mine = () => {
    const m = window.QM_STORE.field("mine");
    return window.QM_VALUES.isObj(m) ? m : {};
  };

  function createProject(name, style) {
    commit(P().createPatch(mine(), name, style));
  }

  function renameProject(from, to, style) {
    commit(P().renamePatch(todos(), mine(), from, to, style));
  }

  function deleteProject(name) {
    commit(P().deletePatch(todos(), mine(), name));
  }

  /** Replaces the project's members inside a copy of the whole mine record and styles map. */
  function setProjectMembers(project, members) {
    const m = mine();
    const styles = window.QM_VALUES.isObj(m.projectStyles) ? m.projectStyles : {};
    commit({ mine: { ...m, projectStyles: { ...styles, [project]: { ...P().styleOf(project, m), members } } } });
  }

  Object.assign(window.QM_ACTIONS, { createProject, renameProject, deleteProject, setProjectMembers });
})();
