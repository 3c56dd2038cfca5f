#!/usr/bin/env bash
# Installs every Debian package and npm module the build and the tests need.
# Idempotent: packages already present are skipped, so both README commands can call it.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # build
  build-essential cmake pkg-config clang-format
  # host
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libx11-dev libxext-dev nlohmann-json3-dev
  # server
  libcpp-httplib-dev libsqlite3-dev libpq-dev libsodium-dev libssl-dev zlib1g-dev libsimdjson-dev
  # C++ tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev wrk curl
  # the server tests on PostgreSQL start their own cluster
  postgresql
  # real-shell and browser tests
  xvfb xauth xdotool x11-utils dbus dbus-x11 gnome-keyring libsecret-tools at-spi2-core
  webkit2gtk-driver chromium fonts-noto-cjk imagemagick openbox xcompmgr
  # the same tests on Wayland: headless weston, with and without XWayland; a stand-in portal
  weston xwayland python3-dbusmock
  # Debian packages of qimu and qimu-server: icons, man pages and their checks
  librsvg2-bin help2man lintian desktop-file-utils appstream
  # UI tests
  nodejs
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "[deps] installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# JavaScript test tools (jsdom, playwright-core, ...) pinned by package-lock.json.
if [ -f package.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi
