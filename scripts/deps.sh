#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent: apt-get runs only when a package is missing.
set -euo pipefail

QUORLA_BUILD_PKGS=(
  cmake g++ pkg-config ninja-build lld
  qt6-base-dev libsndfile1-dev libmpg123-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libpulse-dev libasound2-dev libdbus-1-dev libsqlite3-dev zlib1g-dev libxcb1-dev
)
# fonts-inter: every text of the window; fonts-dejavu-core: the monospaced face
# and the few signs Inter lacks. rtkit: real-time priority for the output
# thread when run by an ordinary user. The platform themes: the desktop's own
# file dialog (GTK, or the portal on sandboxed and Wayland desktops). FFmpeg's
# libraries of the majors the build's headers name (Debian 12's FFmpeg 5.1):
# the program loads them by those names when a file needs them, and the -dev
# packages above need not be there to run it.
QUORLA_RUN_PKGS=(pulseaudio-utils fonts-inter fonts-dejavu-core rtkit
  qt6-gtk-platformtheme qt6-xdgdesktopportal-platformtheme
  libavformat59 libavcodec59 libavutil57 libswresample4)
# Test tools: oracles and independent readers for what the program writes.
# The end-to-end run: a window manager (openbox) and the key auto-repeat
# (xset) on its X display, xprop to see the manager is up, and stress-ng to
# keep every core busy while keys are held. The copies on the disks an
# operator meets: an exFAT image through FUSE (exfatprogs, exfat-fuse; the
# loop device by util-linux's losetup) and a bindfs folder (no unnamed files,
# no birth times; fuse3's fusermount3 unmounts it), which is also a data
# folder that stops answering, its FUSE daemon stopped where it stands.
QUORLA_TEST_PKGS=(
  libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev
  pulseaudio pulseaudio-utils sqlite3 ffmpeg zip unzip python3
  dbus polkitd rtkit
  xvfb xdotool openbox x11-utils x11-xserver-utils stress-ng imagemagick libx11-dev
  exfatprogs exfat-fuse bindfs fuse3
)

quorla_install() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
