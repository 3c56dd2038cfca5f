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
