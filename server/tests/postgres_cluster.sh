#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the server tests.
#   postgres_cluster.sh start INFO_FILE   initialises and starts a cluster in a new temporary
#                                         folder, writes that folder's path to INFO_FILE
#   postgres_cluster.sh stop INFO_FILE    stops it and removes the folder
# The cluster listens only on a unix socket inside its folder (no TCP port to collide with) and
# trusts local connections of its one role, "qimu". As root it runs as the user nobody, since
# PostgreSQL refuses to run as root. QIMU_POSTGRES_DURABLE=1 keeps fsync on (for benchmarks).
set -euo pipefail
action=$1
info=$2
bin=${QIMU_POSTGRES_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
[ -x "$bin/pg_ctl" ] || { echo "[pg] PostgreSQL server programs not found (apt install postgresql)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; else "$@"; fi
}

case $action in
  start)
    [ -f "$info" ] && "$0" stop "$info" || true
    dir=$(mktemp -d /tmp/qimu-pg-XXXXXX)
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U qimu --auth=trust --locale=C.UTF-8 -E UTF8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
    # Throwaway data: durability is not what the tests measure.
    fast="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    [ "${QIMU_POSTGRES_DURABLE:-0}" = 1 ] && fast=""
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c port=5432 $fast -c max_connections=300" >/dev/null \
      || { cat "$dir/server.log" >&2; exit 1; }
    echo "$dir" >"$info"
    ;;
  stop)
    [ -f "$info" ] || exit 0
    dir=$(cat "$info")
    rm -f "$info"
    if [ -d "$dir/data" ]; then as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
    case $dir in /tmp/qimu-pg-*) rm -rf "$dir" ;; esac
    ;;
  *) echo "usage: $0 start|stop INFO_FILE" >&2; exit 2 ;;
esac
