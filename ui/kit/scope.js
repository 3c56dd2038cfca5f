(function () {
  "use strict";
  // A scope owns everything one lifetime sets up — listeners, timers, subscriptions, observers,
  // popovers — and releases all of it at once. The frame makes one per module mount and disposes
  // it when the module is left, so a module never has to remember what it bound, and an answer
  // that arrives after the module was left finds its scope disposed.

  let active = null; // the scope of the mounted module: popovers opened meanwhile belong to it

  /** Runs a release step; one that fails is logged and the others still run. */
  function release(fn, name) {
    try {
      fn();
    } catch (e) {
      console.error(`[scope] ${name}: release failed`, e);
    }
  }

  function releaserOf(thing) {
    if (typeof thing === "function") return thing;
    if (thing && typeof thing.disconnect === "function") return () => thing.disconnect();
    if (thing && typeof thing.dispose === "function") return () => thing.dispose();
    if (thing && typeof thing.abort === "function") return () => thing.abort();
    return null;
  }

  /**
   * create(name) → scope:
   *   on(target, type, fn, options)  addEventListener until disposed; answers a function that
   *                                  removes it sooner
   *   own(thing)                     releases it on dispose: an unsubscribe function, or an object
   *                                  with disconnect(), dispose() or abort(); answers `thing`
   *   every(ms, fn) / after(ms, fn)  interval / timeout until disposed; answer a cancel function
   *   live(fn)                       fn that does nothing once the scope is disposed (for answers
   *                                  that arrive late)
   *   child(name)                    a scope disposed with this one (or before it)
   *   signal, disposed, name, dispose()
   */
  function create(name) {
    const label = String(name || "scope");
    const controller = new AbortController();
    const releases = [];
    let disposed = false;

    function own(thing) {
      const fn = releaserOf(thing);
      if (!fn) throw new TypeError(`[scope] ${label}: nothing to release in ${typeof thing}`);
      if (disposed) release(fn, label);
      else releases.push(fn);
      return thing;
    }

    function forget(fn) {
      const i = releases.indexOf(fn);
      if (i >= 0) releases.splice(i, 1);
    }

    function on(target, type, fn, options) {
      if (!target || disposed) return () => {};
      const opts = typeof options === "boolean" ? { capture: options } : { ...(options || {}) };
      const own = opts.signal;
      if (own && own.aborted) return () => {};
      const off = () => target.removeEventListener(type, fn, opts.capture === true);
      target.addEventListener(type, fn, { ...opts, signal: controller.signal });
      // A caller's own signal ends the listener too.
      if (own) own.addEventListener("abort", off, { once: true, signal: controller.signal });
      return off;
    }

    function timer(start, stop, ms, fn, once) {
      const id = start(() => {
        if (once) forget(cancel);
        fn();
      }, ms);
      const cancel = () => {
        stop(id);
        forget(cancel);
      };
      releases.push(cancel);
      return cancel;
    }

    function every(ms, fn) {
      return disposed ? () => {} : timer(window.setInterval, window.clearInterval, ms, fn, false);
    }

    function after(ms, fn) {
      return disposed ? () => {} : timer(window.setTimeout, window.clearTimeout, ms, fn, true);
    }

    function live(fn) {
      return (...args) => (disposed ? undefined : fn(...args));
    }

    function child(childName) {
      const inner = create(`${label}/${childName || "child"}`);
      const drop = () => inner.dispose();
      own(drop);
      inner.own(() => forget(drop));
      return inner;
    }

    function dispose() {
      if (disposed) return;
      disposed = true;
      if (active === scope) active = null;
      controller.abort();
      // Last in, first out: what was set up later may depend on what was set up before it.
      while (releases.length) release(releases.pop(), label);
    }

    const scope = {
      name: label,
      signal: controller.signal,
      get disposed() {
        return disposed;
      },
      on, own, every, after, live, child, dispose,
    };
    return scope;
  }

  /** Makes `scope` the mounted module's scope (null: none). */
  function activate(scope) {
    active = scope && !scope.disposed ? scope : null;
  }

  window.QM_SCOPE = {
    create,
    activate,
    /** The mounted module's scope, or null. Kit pieces hand what they open to it. */
    active: () => (active && !active.disposed ? active : null),
  };
})();
