#!/usr/bin/env bash
# Makes the file manager offer Quorla Player for music, video, M3U lists and
# ".quorlist" packages: a desktop entry and the package's file type, for the
# current user only. Argument: the program's path.
set -euo pipefail
bin="$(realpath -m "$1")"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$data/applications" "$data/mime/packages"

cat > "$data/mime/packages/quorla-player.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-quorlist">
    <comment>Quorla Player playlist package</comment>
    <sub-class-of type="application/zip"/>
    <glob pattern="*.quorlist"/>
  </mime-type>
</mime-info>
XML

# The Exec path is quoted: the checkout may sit in a folder with spaces.
cat > "$data/applications/quorla-player.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Quorla Player
Exec="${bin//\"/\\\"}" %F
Terminal=false
Categories=AudioVideo;Audio;Player;
MimeType=audio/mpeg;audio/x-mp3;audio/wav;audio/x-wav;audio/vnd.wave;audio/flac;audio/x-flac;audio/mp4;audio/x-m4a;audio/aac;audio/x-aac;audio/aiff;audio/x-aiff;audio/x-caf;video/mp4;video/x-m4v;video/quicktime;video/3gpp;audio/x-mpegurl;audio/mpegurl;application/vnd.apple.mpegurl;application/x-quorlist;
DESKTOP

command -v update-mime-database >/dev/null && update-mime-database "$data/mime" >/dev/null 2>&1 || true
command -v update-desktop-database >/dev/null && update-desktop-database "$data/applications" >/dev/null 2>&1 || true
