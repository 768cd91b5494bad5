#!/usr/bin/env bash
# Sets up and runs every test: installs the packages, builds, runs CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
quorla_install "${QUORLA_BUILD_PKGS[@]}" "${QUORLA_RUN_PKGS[@]}" "${QUORLA_TEST_PKGS[@]}"

cmake -S . -B build -G Ninja -DQUORLA_TESTS=ON -DQUORLA_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600
