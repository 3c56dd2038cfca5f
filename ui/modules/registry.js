(function () {
  "use strict";
  // The module registry. Each module's manifest (modules/<id>/manifest.js, loaded at start before
  // any code) declares the module and everything it adds to the app; its code (index.js) attaches
  // mount and its other entry points to that registration later. The frame, the user center, the
  // message center, the avatar menu, the write actions, the bin and the trace take their lists from
  // here: no other file keeps a list of modules.
  //
  // A manifest, every part but id, name and icon optional:
  //   id, name, icon
  //   dock:   { order, default, settingsName }  a place on the dock, in order; `default`: on a new
  //           dock; "模块设置" shows `settingsName` where it differs from the dock's `name`
  //   routes: [{ word, order }]  message-center route words that lead here; of the words a route
  //           contains, the one of lowest order decides
  //   bin:    [{ kind, field, label, order, card }]  record kinds this module puts in the bin: the
  //           synced field they are restored into, the bin's tab name and place, `card`: drawn as a card
  //   menu:   [{ act, group, order, icon, label, call, arg, account, missing }]  avatar-menu rows:
  //           group "head" (the user row), "go" or "help"; a row opens the module, or calls its
  //           member `call` with `arg`; `account`: signed out it opens the login dialog instead;
  //           `missing`: the name in "…未加载" when that differs from the label
  //   trace:  [{ type, icon, color }]  the trace entries whose rows lead here, and how they look

  const MENU_GROUPS = ["head", "go", "help"];
  const declared = new Map(); // id → frozen manifest
  let lists = null; // the derived lists, made again after each declaration

  window.QM_MODULES = window.QM_MODULES || {};

  const { isObj } = window.QM_VALUES;
  const isText = (v) => typeof v === "string" && v !== "";
  const byOrder = (a, b) => a.order - b.order;

  function refuse(id, why) {
    throw new Error(`[modules] ${id}: ${why}`);
  }

  /** The entries of a manifest's list, each checked to carry `keys` as text and a numeric order. */
  function entries(m, part, keys, ordered) {
    const list = m[part] === undefined ? [] : m[part];
    if (!Array.isArray(list)) refuse(m.id, `${part} is not a list`);
    for (const e of list) {
      if (!isObj(e) || keys.some((k) => !isText(e[k]))) refuse(m.id, `${part}: each needs ${keys.join(", ")}`);
      if (ordered && !Number.isFinite(e.order)) refuse(m.id, `${part}: each needs an order`);
    }
    return list;
  }

  /** A value of `key` that another manifest (or this one) already declared under `part`. */
  function taken(part, key, value) {
    for (const m of declared.values()) if ((m[part] || []).some((e) => e[key] === value)) return true;
    return false;
  }

  function unique(m, part, key) {
    const seen = new Set();
    for (const e of m[part] || []) {
      if (seen.has(e[key]) || taken(part, key, e[key])) refuse(m.id, `${part} ${e[key]} is declared twice`);
      seen.add(e[key]);
    }
  }

  /** Registers a module from its manifest; a malformed or repeated declaration throws. */
  function declare(manifest) {
    const m = isObj(manifest) ? manifest : {};
    if (!isText(m.id) || !isText(m.name) || !isText(m.icon)) refuse(m.id, "a manifest needs id, name and icon");
    if (declared.has(m.id)) refuse(m.id, "declared twice");
    if (m.dock !== undefined && (!isObj(m.dock) || !Number.isFinite(m.dock.order))) refuse(m.id, "dock needs an order");
    entries(m, "routes", ["word"], true);
    entries(m, "bin", ["kind", "field", "label"], true);
    for (const row of entries(m, "menu", ["act", "group"], false)) {
      if (!MENU_GROUPS.includes(row.group)) refuse(m.id, `menu ${row.act}: no group ${row.group}`);
      if (row.group !== "head" && (!Number.isFinite(row.order) || !isText(row.icon) || !isText(row.label))) {
        refuse(m.id, `menu ${row.act} needs order, icon and label`);
      }
    }
    entries(m, "trace", ["type", "icon", "color"], false);
    unique(m, "routes", "word");
    unique(m, "bin", "kind");
    unique(m, "menu", "act");
    unique(m, "trace", "type");

    declared.set(m.id, Object.freeze({ ...m }));
    lists = null;
    const reg = window.QM_MODULES;
    if (!isObj(reg[m.id])) reg[m.id] = { id: m.id, name: m.name, icon: m.icon };
    return reg[m.id];
  }

  /** Adds a declared module's code (mount, unmount, its entry points) to its registration. */
  function attach(id, code) {
    if (!declared.has(id)) refuse(id, "code attached to a module no manifest declares");
    const m = declared.get(id);
    const reg = window.QM_MODULES;
    if (!isObj(reg[id])) reg[id] = { id, name: m.name, icon: m.icon };
    return Object.assign(reg[id], code);
  }

  function derive() {
    const all = [...declared.values()];
    const each = (part, fn) => all.flatMap((m) => (m[part] || []).map((e) => Object.freeze(fn(e, m))));
    const dock = all.filter((m) => m.dock).sort((a, b) => a.dock.order - b.dock.order).map((m) => Object.freeze({
      id: m.id, name: m.name, icon: m.icon, settingsName: m.dock.settingsName || m.name, default: !!m.dock.default,
    }));
    return {
      dock: Object.freeze(dock),
      defaultDock: Object.freeze(dock.filter((d) => d.default).map((d) => d.id)),
      routes: Object.freeze(each("routes", (e, m) => ({ word: e.word, order: e.order, id: m.id, name: m.name })).sort(byOrder)),
      bin: Object.freeze(each("bin", (e, m) => ({ ...e, card: !!e.card, id: m.id })).sort(byOrder)),
      menu: Object.freeze(each("menu", (e, m) => ({ ...e, order: e.order || 0, missing: e.missing || e.label || m.name, id: m.id }))
        .sort((a, b) => MENU_GROUPS.indexOf(a.group) - MENU_GROUPS.indexOf(b.group) || a.order - b.order)),
      trace: Object.freeze(each("trace", (e, m) => ({ ...e, id: m.id }))),
    };
  }

  const list = (name) => () => (lists || (lists = derive()))[name];

  window.QM_REGISTRY = {
    declare,
    attach,
    /** The manifest of a module, or null. */
    manifest: (id) => declared.get(id) || null,
    /** The dock catalogue in dock order: { id, name, icon, settingsName, default }. */
    dock: list("dock"),
    /** The ids of a new dock. */
    defaultDock: list("defaultDock"),
    /** Route words in deciding order: { word, id, name }. */
    routes: list("routes"),
    /** Bin kinds in tab order: { kind, field, label, card, id }. */
    binKinds: list("bin"),
    /** Avatar-menu rows by group and order: { act, group, icon, label, call, arg, account, missing, id }. */
    menu: list("menu"),
    /** Trace types: { type, icon, color, id }. */
    traceTypes: list("trace"),
  };
})();
