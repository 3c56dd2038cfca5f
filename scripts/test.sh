#!/usr/bin/env bash
# Builds everything and runs every test: C++ unit and real-shell tests (CTest), the server's
# HTTP tests, the UI tests in jsdom and the browser tests in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B build -DQIMU_WERROR="$werror" >/dev/null
cmake --build build -j"$(nproc)"

status=0
npx eslint . || status=1
ctest --test-dir build --output-on-failure || status=1
npm test || status=1
if compgen -G "tests/e2e/*.test.js" >/dev/null; then
  npm run test:e2e || status=1
fi
exit "$status"
