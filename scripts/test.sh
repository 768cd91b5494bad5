#!/usr/bin/env bash
# Sets up and runs every test: installs the packages, builds, runs CTest.
# Prints how long each phase took, so a slow step shows in CI's log.
set -euo pipefail
cd "$(dirname "$0")/.."

phase_start=$SECONDS
phase_done() {
  echo "phase $1: $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
}
# At the end, also after a failure: how long the failed phase ran, and where
# the scratch folders of failed tests were kept.
current=install
scratch=
finish() {
  local status=$?
  [ $status -eq 0 ] || echo "phase $current: $((SECONDS - phase_start)) s (failed)"
  if [ -n "$scratch" ] && ! rmdir "$scratch" 2>/dev/null; then
    echo "Scratch folders of failed tests: $scratch"
  fi
}
trap finish EXIT

. scripts/deps.sh
quorla_install "${QUORLA_BUILD_PKGS[@]}" "${QUORLA_RUN_PKGS[@]}" "${QUORLA_TEST_PKGS[@]}"
phase_done install

current=build
cmake -S . -B build -G Ninja -DQUORLA_TESTS=ON -DQUORLA_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)"
phase_done build

current=tests
export QT_QPA_PLATFORM=offscreen
# One scratch root for the run; a test process removes its folder in it
# unless one of its tests failed.
# Open to the other users some tests run daemons and children as.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorla-tests.XXXXXX")
chmod 755 "$scratch"
export QUORLA_TEST_SCRATCH=$scratch
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600
phase_done tests
