#!/usr/bin/env bash
# Builds and starts 栖木待办. When nothing listens on the built-in service address
# (127.0.0.1:3000) a local qimu-server is started beside it and stopped when the app quits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"

server_pid=""
if ! (exec 3<>/dev/tcp/127.0.0.1/3000) 2>/dev/null; then
  build/server/qimu-server &
  server_pid=$!
fi
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; true' EXIT
build/host/qimu "$@"
