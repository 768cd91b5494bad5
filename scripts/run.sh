#!/usr/bin/env bash
# Sets up, builds and starts the program; arguments are passed to it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
quorla_install "${QUORLA_BUILD_PKGS[@]}" "${QUORLA_RUN_PKGS[@]}"

cmake -S . -B build -G Ninja -DQUORLA_TESTS=OFF -DQUORLA_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
bash scripts/install_desktop.sh build/quorla_player
exec build/quorla_player "$@"

