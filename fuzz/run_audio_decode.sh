#!/usr/bin/env bash
# Builds the audio decoding fuzz target with clang and runs it for SECONDS
# (default 600) on a seed corpus of short files made by the ffmpeg tool, one
# per format the decoders take (each prefixed with the byte that picks its
# extension in the target).
# Usage: bash fuzz/run_audio_decode.sh [SECONDS] [extra libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-600}
shift || true
out=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DQUORLA_FUZZ=ON -DQUORLA_TESTS=OFF -DQUORLA_BENCH=OFF >/dev/null
cmake --build "$out" --target audio_decode_fuzz -j4

seeds="$out/audio_seeds"
corpus="$out/audio_corpus"
mkdir -p "$seeds" "$corpus"
if [ -z "$(ls -A "$seeds")" ]; then
  work=$(mktemp -d)
  src="-f lavfi -i sine=frequency=440:duration=0.3:sample_rate=44100 -ac 2"
  # index: the extension's place in the target's list
  make() { ffmpeg -loglevel error -y $src $2 "$work/s.$3"; { printf "\\x$(printf %02x "$1")"; cat "$work/s.$3"; } >"$seeds/$4"; }
  make 0 "-c:a pcm_s16le" wav wav16
  make 0 "-c:a pcm_f32le" wav wavf
  make 1 "-c:a flac" flac flac
  make 2 "-c:a libmp3lame -b:a 64k" mp3 mp3
  make 2 "-c:a libmp3lame -q:a 6 -ac 1 -ar 22050" mp3 mp3mono
  make 3 "-c:a aac -b:a 64k" m4a m4a
  make 4 "-c:a pcm_s16be" aiff aiff
  make 5 "-c:a alac" caf caf
  make 6 "-c:a aac -b:a 64k" aac adts
  make 7 "-c:a libopus" mkv mkv
  make 8 "-c:a libvorbis" ogg ogg
  rm -rf "$work"
fi
export LSAN_OPTIONS="suppressions=$PWD/fuzz/audio_decode.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec "$out/fuzz/audio_decode_fuzz" -max_total_time="$secs" -max_len=16384 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 "$@" "$corpus" "$seeds"
