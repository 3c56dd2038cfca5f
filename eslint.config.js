"use strict";
// Lint rules for the UI scripts (classic browser scripts, one QM_* namespace each) and the
// Node-side tests, benchmarks and test support.
const js = require("@eslint/js");
const globals = require("globals");

// Namespaces the UI scripts publish on window and read from each other.
const UI_NAMESPACES = Object.fromEntries([
  "QM_HOST", "QM_CLOUD", "QM_UPDATE", "QM_LUNAR", "QM_STORE", "QM_MERGE", "QM_THEME", "QM_ICONS",
  "QM_UI", "QM_DD", "QM_ACTIONS", "QM_SETTINGS", "QM_NLP", "QM_BALL", "QM_SHORTCUTS",
  "QM_TITLEBAR", "QM_MODULES", "QM_PROJECTS", "QM_TODO_SCOPE", "QM_LOGIN", "QM_AVATAR",
  "QM_SHELL", "updateUserPointsDisplay",
].map((name) => [name, "readonly"]));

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
