// window.QM_HOST: the host bridge, injected by qimu into its own pages at document start.
// __QM_LABEL__ and __QM_KEY__ are replaced by the host for each window.
(function () {
  "use strict";
  if (window.QM_HOST) return;
  var LABEL = __QM_LABEL__;
  var KEY = __QM_KEY__;
  // Defined in every frame by the host's web-process module, which tells the host which frame
  // sent each message.
  var postToHost = window.__qimuPost;
  if (typeof postToHost !== "function") {
    console.error("[host] the bridge channel is missing: QM_HOST is not available");
    return;
  }
  var listeners = Object.create(null);

  // A long text argument (a mirror of many megabytes) travels beside the JSON message, so it
  // is neither escaped nor parsed on its way; so does a long text in an answer.
  var DETACHED_TEXT_MIN = 64 * 1024;

  function post(message) {
    message.key = KEY;
    var detached = null;
    var args = message.args;
    if (args && typeof args === "object" && !Array.isArray(args)) {
      var name = Object.keys(args).find(function (key) {
        return typeof args[key] === "string" && args[key].length >= DETACHED_TEXT_MIN;
      });
      if (name !== undefined) {
        detached = args[name];
        message.args = Object.assign({}, args);
        message.args[name] = null;
        message.detached = name;
      }
    }
    var json = JSON.stringify(message);
    return new Promise(function (resolve, reject) {
      postToHost(json, detached, function (answerJson, answerText) {
        var answer = JSON.parse(answerJson);
        if (!answer.ok) return reject(answer.error);
        if (answer.detached) answer.value[answer.detached] = answerText;
        resolve(answer.value);
      });
    });
  }

  function op(name, args) {
    return post({ op: name, args: args || {} });
  }

  function addListener(name, handler) {
    var entry = { handler: handler };
    (listeners[name] = listeners[name] || []).push(entry);
    return function unlisten() {
      var list = listeners[name] || [];
      var i = list.indexOf(entry);
      if (i >= 0) list.splice(i, 1);
      return op("event.unlisten", { name: name }).catch(function () {});
    };
  }

  Object.defineProperty(window, "__qmHostDispatch", {
    value: function (name, payload) {
      (listeners[name] || []).slice().forEach(function (entry) {
        try {
          entry.handler({ name: name, payload: payload });
        } catch (e) {
          console.error("[host] listener of " + name + " failed", e);
        }
      });
    },
  });

  function qmWindow(label) {
    function call(name, extra) {
      var args = { label: label };
      if (extra) Object.keys(extra).forEach(function (k) { args[k] = extra[k]; });
      return op("window." + name, args);
    }
    return Object.freeze({
      label: label,
      show: function () { return call("show"); },
      hide: function () { return call("hide"); },
      close: function () { return call("close"); },
      minimize: function () { return call("minimize"); },
      unminimize: function () { return call("unminimize"); },
      toggleMaximize: function () { return call("toggleMaximize"); },
      setFocus: function () { return call("setFocus"); },
      setAlwaysOnTop: function (on) { return call("setAlwaysOnTop", { on: on }); },
      setPosition: function (x, y) { return call("setPosition", { x: x, y: y }); },
      setSize: function (width, height) { return call("setSize", { width: width, height: height }); },
      startDragging: function () { return call("startDragging"); },
      isVisible: function () { return call("isVisible"); },
      isMinimized: function () { return call("isMinimized"); },
      isMaximized: function () { return call("isMaximized"); },
      isFocused: function () { return call("isFocused"); },
      isAlwaysOnTop: function () { return call("isAlwaysOnTop"); },
      outerPosition: function () { return call("outerPosition"); },
      outerSize: function () { return call("outerSize"); },
      scaleFactor: function () { return call("scaleFactor"); },
      title: function () { return call("title"); },
      // Resize notifications go to the window's own page only.
      onResized: function (handler) {
        if (label !== LABEL) return Promise.reject("只能监听当前窗口的尺寸变化");
        var unlisten = addListener("host:resized", function (event) { handler(event.payload); });
        return Promise.resolve(unlisten);
      },
    });
  }

  var current = qmWindow(LABEL);

  var host = {
    invoke: function (command, args) {
      return post({ op: "invoke", command: command, args: args === undefined ? {} : args });
    },
    window: Object.freeze({
      current: function () { return current; },
      get: function (label) {
        return op("window.get", { label: label }).then(function (found) {
          return found === null ? null : found === LABEL ? current : qmWindow(found);
        });
      },
      list: function () { return op("window.list"); },
    }),
    webview: Object.freeze({
      create: function (label, options) {
        return op("webview.create", { label: label, options: options || {} }).then(function () {
          return qmWindow(label);
        });
      },
    }),
    event: Object.freeze({
      emit: function (name, payload) { return op("event.emit", { name: name, payload: payload === undefined ? null : payload }); },
      emitTo: function (label, name, payload) {
        return op("event.emitTo", { target: label, name: name, payload: payload === undefined ? null : payload });
      },
      listen: function (name, handler) {
        return op("event.listen", { name: name }).then(function () {
          return addListener(name, handler);
        });
      },
    }),
    dialog: Object.freeze({
      save: function (options) { return op("dialog.save", { options: options || {} }); },
      open: function (options) { return op("dialog.open", { options: options || {} }); },
      message: function (text, options) {
        return op("dialog.message", { text: String(text), options: options || {} });
      },
    }),
    clipboard: Object.freeze({
      readText: function () { return op("clipboard.readText"); },
      writeText: function (text) { return op("clipboard.writeText", { text: String(text) }); },
    }),
    autostart: Object.freeze({
      enable: function () { return op("autostart.enable"); },
      disable: function () { return op("autostart.disable"); },
      isEnabled: function () { return op("autostart.isEnabled"); },
    }),
    app: Object.freeze({
      getVersion: function () { return op("app.getVersion"); },
      getName: function () { return op("app.getName"); },
      getIdentifier: function () { return op("app.getIdentifier"); },
    }),
  };
  Object.defineProperty(window, "QM_HOST", { value: Object.freeze(host), enumerable: true });

  // Drag regions: a primary press on an element that itself carries the attribute moves the window
  // once the pointer moves with the button held. Starting only then leaves clicks and double
  // clicks on the region to the page (a window-manager move started on the press would take them).
  var pressed = null;
  window.addEventListener("mousedown", function (event) {
    var target = event.target;
    pressed = null;
    if (event.button !== 0 || !target || !target.hasAttribute) return;
    if (!target.hasAttribute("data-qm-drag-region")) return;
    pressed = { x: event.screenX, y: event.screenY };
  }, true);
  window.addEventListener("mousemove", function (event) {
    if (!pressed) return;
    if (!(event.buttons & 1)) {
      pressed = null;
      return;
    }
    if (Math.abs(event.screenX - pressed.x) + Math.abs(event.screenY - pressed.y) < 3) return;
    pressed = null;
    current.startDragging().catch(function () {});
  }, true);
  window.addEventListener("mouseup", function () {
    pressed = null;
  }, true);
})();
