#!/usr/bin/env bash
# Builds the Debian packages qimu and qimu-server into build/packages/.
# Install them with: sudo apt install ./build/packages/qimu_*.deb ./build/packages/qimu-server_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"
rm -f build/packages/*.deb
(cd build && cpack --config CPackConfig.cmake >/dev/null)
ls -1 build/packages/*.deb
