#!/usr/bin/env bash
# Builds the ZIP reader fuzz target with clang and runs it for SECONDS
# (default 600) on a seed corpus of archives made by zip and Python.
# Usage: bash fuzz/run_zip_reader.sh [SECONDS] [extra libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-600}
shift || true
out=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DQUORLA_FUZZ=ON -DQUORLA_TESTS=OFF -DQUORLA_BENCH=OFF >/dev/null
cmake --build "$out" --target zip_reader_fuzz -j4

seeds="$out/zip_seeds"
corpus="$out/zip_corpus"
mkdir -p "$seeds" "$corpus"
if [ -z "$(ls -A "$seeds")" ]; then
  work=$(mktemp -d)
  printf 'hello hello hello hello\n' >"$work/a.txt"
  head -c 3000 /dev/urandom >"$work/r.bin"
  : >"$work/empty"
  (cd "$work" && zip -q -0 "$OLDPWD/$seeds/stored.zip" a.txt r.bin empty \
     && zip -q -9 "$OLDPWD/$seeds/deflate.zip" a.txt r.bin empty \
     && zip -q -fz "$OLDPWD/$seeds/zip64.zip" a.txt)
  python3 - "$seeds" <<'PY'
import io, sys, zipfile
class Pipe(io.RawIOBase):
    def __init__(self): self.buf = bytearray()
    def writable(self): return True
    def write(self, b): self.buf += b; return len(b)
p = Pipe()
with zipfile.ZipFile(p, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("tên bài.txt", b"xin chao " * 50)
    z.comment = b"PK\x05\x06 comment"
open(sys.argv[1] + "/descriptor.zip", "wb").write(bytes(p.buf))
with zipfile.ZipFile(sys.argv[1] + "/py64.zip", "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("big", "w", force_zip64=True) as f: f.write(b"abc" * 100)
PY
  rm -rf "$work"
fi
exec "$out/fuzz/zip_reader_fuzz" -max_total_time="$secs" -max_len=70000 -rss_limit_mb=2048 \
  -print_final_stats=1 "$@" "$corpus" "$seeds"
