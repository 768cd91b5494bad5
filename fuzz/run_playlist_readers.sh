#!/usr/bin/env bash
# Builds one playlist-reader fuzz target with clang and runs it for SECONDS
# (default 600) on a seed corpus: packages made by Python's zipfile in our
# layout and their bare documents for "package", lists in every encoding and path form for "m3u".
# Usage: bash fuzz/run_playlist_readers.sh package|m3u [SECONDS] [extra libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:?package or m3u}
shift
secs=${1:-600}
shift || true
case "$which" in
  package) target=playlist_reader_fuzz ;;
  m3u) target=m3u_reader_fuzz ;;
  *) echo "package or m3u" >&2; exit 2 ;;
esac
out=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DQUORLA_FUZZ=ON -DQUORLA_TESTS=OFF -DQUORLA_BENCH=OFF >/dev/null
cmake --build "$out" --target "$target" -j4

seeds="$out/${which}_seeds"
corpus="$out/${which}_corpus"
mkdir -p "$seeds" "$corpus"
if [ -z "$(ls -A "$seeds")" ]; then
  python3 - "$which" "$seeds" <<'PY'
import json, os, sys, zipfile
which, seeds = sys.argv[1], sys.argv[2]
if which == "package":
    item = {"type": "file", "name": "Bài một", "file": "Bài một.mp3", "entry": "music/000001.mp3",
            "hash": "A" * 40, "dur": 180.5, "lufs": -14.2, "inP": 2.5, "outP": 170, "fadeIn": 1,
            "fadeOut": 3, "vol": -4, "warn": 10, "loud": True, "note": "Vào lúc cô dâu", "autoTrim": True}
    doc = {"app": "Quorla Player", "format": 1, "kind": "queue", "name": "Tiệc cưới",
           "exported": "2025-03-05T14:07:09.512+07:00", "withFiles": True,
           "items": [item, dict(item, name="", file="C:\\Nhac\\b.flac", outP=None, lufs="x", warn=7.9),
                     {"type": "fadeall"}],
           "effects": [{"key": "1", "name": "Kèn", "dur": 2.5, "color": "gold", "entry": "fx/01.wav"},
                       {"key": "2", "name": "", "dur": "x", "color": "purple", "entry": None}],
           "group": {"name": " Khai mạc ", "color": "#2CC7B0"}}
    for name, d, method in (("stored", doc, zipfile.ZIP_STORED), ("deflated", doc, zipfile.ZIP_DEFLATED),
                            ("bare", {"app": "Quorla Player", "items": [{"file": "a"}]}, zipfile.ZIP_STORED)):
        with zipfile.ZipFile(os.path.join(seeds, name + ".quorlist"), "w", method) as z:
            z.writestr("music/000001.mp3", b"ID3" + bytes(range(256)) * 4)
            z.writestr("fx/01.wav", b"RIFF" + bytes(200))
            z.writestr("playlist.json", json.dumps(d, ensure_ascii=False, indent=2, sort_keys=True))
        open(os.path.join(seeds, name + ".json"), "w").write(json.dumps(d, ensure_ascii=False, indent=1))
else:
    text = "#EXTM3U\n#EXTINF:215,Ca sĩ - Bài hát\na.mp3\n#EXTINF:-1,Xa\nSub\\b.mp3\n..\\c.mp3\n" \
           "C:\\Music\\d.mp3\nfile:///tmp/My%20Song.mp3\nhttp://radio.vn/x\n#extinf:12 x=1,T\n/\n..\n"
    open(os.path.join(seeds, "utf8.m3u"), "wb").write(text.encode())
    open(os.path.join(seeds, "bom.m3u"), "wb").write(b"\xef\xbb\xbf" + text.replace("\n", "\r\n").encode())
    open(os.path.join(seeds, "utf16.m3u"), "wb").write(b"\xff\xfe" + text.encode("utf-16-le"))
    open(os.path.join(seeds, "cp1258.m3u"), "wb").write(b"#EXTINF:3,B\xe0i h\xe1t Vi\xea\xf2t\na.mp3\n")
PY
fi
dict=()
[ "$which" = package ] && dict=(-dict=fuzz/playlist.dict)
exec "$out/fuzz/$target" -max_total_time="$secs" -max_len=70000 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 "${dict[@]}" "$@" "$corpus" "$seeds"
