"use strict";
// Lint rules for the UI scripts (classic browser scripts, one QM_* namespace each) and the
// Node-side tests, benchmarks and test support.
const fs = require("node:fs");
const path = require("node:path");
const js = require("@eslint/js");
const globals = require("globals");

// The namespaces the UI scripts publish on window (`window.QM_X = ...`), read from the scripts
// themselves: a new script's namespace is known to every other script without a list to keep.
function publishedNamespaces(dir) {
  const names = new Set();
  for (const entry of fs.readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile() || !entry.name.endsWith(".js")) continue;
    const source = fs.readFileSync(path.join(entry.parentPath || entry.path, entry.name), "utf8");
    for (const m of source.matchAll(/\bwindow\.([A-Za-z_$][\w$]*)\s*=(?!=)/g)) names.add(m[1]);
  }
  return Object.fromEntries([...names].sort().map((name) => [name, "readonly"]));
}
// The host injects its bridge, QM_HOST, into the app's own pages.
const UI_NAMESPACES = { ...publishedNamespaces(path.join(__dirname, "ui")), QM_HOST: "readonly" };

module.exports = [
  { ignores: ["node_modules/**", "build/**"] },
  js.configs.recommended,
  {
    files: ["ui/**/*.js"],
    languageOptions: {
      sourceType: "script",
      ecmaVersion: 2022,
      globals: { ...globals.browser, ...UI_NAMESPACES },
    },
    rules: {
      "no-implicit-globals": "error",
      "no-unused-vars": ["error", { args: "none", caughtErrors: "none" }],
      "no-empty": ["error", { allowEmptyCatch: true }],
      strict: ["error", "function"],
      // Sanitisers of pasted or catalogue text strip control characters on purpose.
      "no-control-regex": "off",
    },
  },
  {
    // The boundaries of the data layer: the server is asked through QM_ENDPOINTS (or the session's
    // own named calls), and the cloud session's and the write actions' shared internals stay in
    // their folders.
    files: ["ui/**/*.js"],
    ignores: ["ui/data/cloud/**", "ui/data/endpoints.js", "ui/data/actions.js", "ui/data/actions/**"],
    rules: {
      "no-restricted-syntax": ["error",
        {
          selector: "CallExpression[callee.property.name='api'][callee.object.name=/^(cloud|c|QM_CLOUD)$/]",
          message: "Ask the server through a reader of QM_ENDPOINTS (ui/data/endpoints.js).",
        },
        {
          selector: "CallExpression[callee.property.name='api'][callee.object.property.name='QM_CLOUD']",
          message: "Ask the server through a reader of QM_ENDPOINTS (ui/data/endpoints.js).",
        },
        {
          selector: ":matches(Identifier, MemberExpression > Identifier.property)[name=/^QM_(CLOUD_SESSION|ACTIONS_BASE)$/]",
          message: "Internal to its folder: use QM_CLOUD or QM_ACTIONS.",
        },
      ],
    },
  },
  {
    // The bridge script the host injects; the host fills in the two placeholders per page.
    files: ["host/**/*.js"],
    languageOptions: {
      sourceType: "script",
      ecmaVersion: 2022,
      globals: { ...globals.browser, __QM_LABEL__: "readonly", __QM_KEY__: "readonly" },
    },
  },
  {
    files: ["tests/**/*.js", "bench/**/*.js", "packaging/**/*.js", "eslint.config.js"],
    languageOptions: {
      sourceType: "commonjs",
      ecmaVersion: 2022,
      // Browser globals too: tests hand functions to pages (page.evaluate).
      globals: { ...globals.node, ...globals.browser, ...UI_NAMESPACES },
    },
    rules: {
      "no-unused-vars": ["error", { args: "none", caughtErrors: "none" }],
      "no-empty": ["error", { allowEmptyCatch: true }],
    },
  },
];
