#!/usr/bin/env bash
# Paced sync benchmark of the storage: GET and PUT /api/sync/doc (~1 MB document) at 32
# accounts syncing twice a second and 256 accounts syncing every four seconds (the same 64
# requests a second, over eight times the connections: more than that of 1 MB writes is more
# than a small machine's disk takes, and would measure only the queue), on SQLite, on PostgreSQL with one server, and on
# PostgreSQL with two servers (the load client spreads the accounts over both). PostgreSQL is a
# throwaway cluster with fsync on (as durable as SQLite's synchronous=FULL), made in a temporary
# folder by server/tests/postgres_cluster.sh.
# Usage: bench/server/pg.sh [seconds per run, default 10] (after a cmake build in build/)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${QIMU_BUILD:-$here/../../build}"
server="$build/server/qimu-server"
load="$build/server/bench/qimu-sync-load"
cluster="$here/../../server/tests/postgres_cluster.sh"
seconds="${1:-10}"

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null || true; done
  "$cluster" stop "$work/cluster" || true
  rm -rf "$work"
}
trap cleanup EXIT
QIMU_POSTGRES_DURABLE=1 "$cluster" start "$work/cluster"
socket="$(cat "$work/cluster")"
url="postgresql:///postgres?host=$socket&user=qimu"

start() { # name [--database URL]: prints the port
  "$server" --port 0 --data "$work/$1" --max-connections-per-address 2000 \
    --abuse-limit signups-per-address=100000/60 --abuse-limit signups=100000/60 \
    "${@:2}" >"$work/$1.out" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do grep -q listening "$work/$1.out" && break; sleep 0.1; done
  sed -n 's/^listening on .*://p' "$work/$1.out"
}
stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null || true; done
  pids=()
}
measure() { # label ports
  for run in 32:2 256:0.25; do
    for method in PUT GET; do
      printf '== %s, %s, %s accounts at %s/s: ' "$1" "$method" "${run%:*}" "${run#*:}"
      "$load" --port "$2" --method "$method" --accounts "${run%:*}" --rate "${run#*:}" \
        --seconds "$seconds" | tr '\n' ' ' || true
      echo
    done
  done
}

measure "SQLite" "$(start sqlite)"
stop_all
measure "PostgreSQL, one server" "$(start pg1 --database "$url")"
stop_all
"$cluster" stop "$work/cluster"
QIMU_POSTGRES_DURABLE=1 "$cluster" start "$work/cluster"
socket="$(cat "$work/cluster")"
url="postgresql:///postgres?host=$socket&user=qimu"
a="$(start pg2a --database "$url")"
b="$(start pg2b --database "$url")"
measure "PostgreSQL, two servers" "$a,$b"
