#!/usr/bin/env bash
# Benchmark of the server. "sync": GET and PUT /api/sync/doc with a ~1 MB document, 1 and 32
# accounts (one connection each): closed loop with wrk (each connection sends its next request
# as soon as the answer is in: throughput), then paced with qimu-sync-load (each account syncs
# twice a second, the client's push debounce: latency under that load). "mixed": 32 signed-in
# accounts paced with qimu-mixed-load, the sync cycle plus the points, member, quote, friends,
# notices, remark and feedback requests of the app: latency per endpoint. Starts its own
# qimu-server on a free loopback port with a temporary data folder.
# Usage: bench/server/run.sh [seconds per run, default 10] [sync|mixed|all, default all]
#        (after a cmake build in build/)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${QIMU_BUILD:-$here/../../build}"
server="$build/server/qimu-server"
load="$build/server/bench/qimu-sync-load"
mixed="$build/server/bench/qimu-mixed-load"
seconds="${1:-10}"
what="${2:-all}"

work="$(mktemp -d)"
out="$work/out"
"$server" --port 0 --data "$work/data" --dev-sms >"$out" 2>/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do grep -q listening "$out" && break; sleep 0.1; done
base="$(sed -n 's/^listening on //p' "$out")"
port="${base##*:}"

for _ in $(seq 32); do
  curl -sf -X POST -H 'Content-Type: application/json' -d '{}' "$base/api/auth/anonymous" |
    sed -n 's/.*"token":"\([^"]*\)".*/\1/p'
  echo # the answer ends without a newline
done >"$work/tokens"

closed() { # method accounts
  echo "== wrk closed loop: $1 /api/sync/doc, 1 MB document, $2 account(s), ${seconds}s"
  QIMU_METHOD=$1 QIMU_TOKENS="$work/tokens" \
    wrk -t "$2" -c "$2" -d "${seconds}s" --latency -s "$here/sync_doc.lua" "$base" |
    grep -E 'Requests/sec|^ +(50|90|99)%|Socket|Non-2xx'
}
paced() { # method accounts
  echo "== qimu-sync-load paced: $1, $2 account(s), 2 requests/s each, ${seconds}s"
  "$load" --port "$port" --method "$1" --accounts "$2" --rate 2 --seconds "$seconds"
}
if [ "$what" != mixed ]; then
  closed PUT 32 # also gives every account a document before the GET runs
  closed PUT 1
  closed GET 1
  closed GET 32
  paced PUT 1
  paced GET 1
  paced PUT 32
  paced GET 32
fi
if [ "$what" != sync ]; then
  echo "== qimu-mixed-load paced: 32 signed-in accounts, the app's requests, ${seconds}s"
  "$mixed" --port "$port" --accounts 32 --seconds "$seconds" --sms-log "$work/data/dev-sms.log"
fi
