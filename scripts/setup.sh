#!/usr/bin/env bash
# Installs the Debian packages Velloca needs (only those missing), then
# configures and builds into build/. Safe to run again: it does only what
# changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-serialport-dev libgl-dev
    libgtest-dev libgmock-dev
    fonts-noto-cjk iproute2
    # real RFC 2217 peers for the interoperability tests
    python3-serial ser2net
)

scripts/install-packages "${packages[@]}"

if [[ ! -f build/CMakeCache.txt ]]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j "$(nproc)"
