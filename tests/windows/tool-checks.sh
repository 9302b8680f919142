#!/usr/bin/env bash
# The tool's guarantees on Windows, checked on vantrel.exe under Wine as a
# user's commands would run it (scripts/test-windows runs this):
#   tests/windows/tool-checks.sh VANTREL_EXE WORK_DIR [LINUX_TOOL]
# With LINUX_TOOL (the same version built for Linux), a decoded picture must
# be byte for byte what that tool writes.
set -euo pipefail
exe=$1 work=$2 linux_tool=${3:-}
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
readme=$(cd "$(dirname "$0")/../../cmake/windows" && pwd)/README.txt
# Wine takes the command line's bytes in the locale's character set.
export LC_ALL=C.UTF-8
rm -rf "$work" && mkdir -p "$work" && cd "$work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
vantrel() { wine "$exe" "$@"; }
temporaries() { find "$@" -name '*.tmp' | wc -l; }
expect_error() {  # expect_error TEXT COMMAND...: fails with TEXT in its message
  local text=$1; shift
  if "$@" 2>err.txt; then fail "$* succeeded"; return; fi
  grep -qF -- "$text" err.txt || fail "$*: expected '$text', got: $(cat err.txt)"
}

# Names beyond ASCII, in and out: info, decode and encode back to the same bytes.
check_names() {
  mkdir names && cp "$examples/gem.rle" "names/Ärger-テスト.rle"
  vantrel info "names/Ärger-テスト.rle" | grep -q "^names/Ärger-テスト.rle: 24x24, type 9" ||
    fail "info of a non-ASCII name"
  vantrel decode "names/Ärger-テスト.rle" -o "names/Ölbild.png"
  vantrel encode "names/Ölbild.png" --mask "names/Ölbild.mask.png" -t 9 -o "names/Zurück.rle"
  cmp -s "names/Zurück.rle" "$examples/gem.rle" || fail "a non-ASCII round trip changed the sprite"
  if [ -n "$linux_tool" ]; then
    "$linux_tool" decode "$examples/gem.rle" -o names/linux.png
    cmp -s names/linux.png "names/Ölbild.png" || fail "the PNG differs from the Linux tool's"
    cmp -s names/linux.mask.png "names/Ölbild.mask.png" || fail "the mask differs from the Linux tool's"
  fi
}

# The README's batch file, run by cmd on a folder of sprites.
check_readme_batch_file() {
  mkdir -p readme/sprites && cp "$examples"/*.rle readme/sprites/ && cp "$examples/gem.rle" "readme/sprites/Ärger.rle"
  cp "$exe" readme/vantrel.exe
  awk '/^The tool in a .bat file/ { on = 1; next } /^  At the prompt/ { on = 0 } on && /^    / { sub(/^    /, ""); printf "%s\r\n", $0 }' \
    "$readme" >readme/convert.bat
  (cd readme && wine cmd /c convert.bat >out.txt 2>&1) || fail "the README's batch file failed: $(cat readme/out.txt)"
  grep -q "Ärger.rle: 24x24" readme/out.txt || fail "the README's batch file: no info line for a non-ASCII name"
  if grep -q "not converted" readme/out.txt; then fail "the README's batch file did not convert everything"; fi
  cmp -s readme/rle/gem.rle "$examples/gem.rle" || fail "the README's batch file did not give the sprite back"
}

# A read-only output: refused without --force, replaced with it and still
# read-only (Wine shows a file without write permission as read-only).
check_read_only() {
  mkdir ro && echo old >ro/coin.png && chmod a-w ro/coin.png
  expect_error "already exists (use --force to overwrite)" vantrel decode "$examples/coin.rle" -o ro/coin.png
  [ "$(cat ro/coin.png)" = old ] || fail "a refused output was touched"
  vantrel decode "$examples/coin.rle" -o ro/coin.png --force
  [ "$(head -c 4 ro/coin.png | tail -c 3)" = PNG ] || fail "a read-only file was not replaced"
  [ "$(stat -c %a ro/coin.png)" = 444 ] || fail "the replaced file lost its read-only attribute"
  [ "$(temporaries ro)" -eq 0 ] || fail "a temporary file was left beside a read-only file"
}

# A link inside the -o folder (a reparse point to Windows, as a junction
# is): no output is written through it.
check_link_under_output() {
  mkdir -p tree/sub elsewhere out
  cp "$examples/coin.rle" tree/sub/
  ln -s ../elsewhere out/sub
  expect_error "is a symbolic link, not followed (outputs stay inside out)" vantrel decode -r tree -o out
  [ -z "$(ls -A elsewhere)" ] || fail "an output went through a link under -o"
}

# A conversion that fails leaves the old file as it was, and no temporary.
check_failed_conversion() {
  mkdir failed && printf garbage >failed/bad.rle && echo old >failed/bad.png
  expect_error "Invalid RLE file." vantrel decode failed/bad.rle -o failed/bad.png --force
  [ "$(cat failed/bad.png)" = old ] || fail "a failed conversion touched the old file"
  [ "$(temporaries failed)" -eq 0 ] || fail "a failed conversion left a temporary file"
}

check_max_pixels() {
  expect_error "more than --max-pixels 100 allows" vantrel decode "$examples/gem.rle" -o big.png --max-pixels 100
  [ ! -e big.png ] || fail "--max-pixels wrote a file"
}

# A PNG of SIZE x SIZE opaque pixels of noise, which takes a while to compress.
noise_png() {
  python3 - "$1" "$2" <<'PY'
import os, struct, sys, zlib
path, size = sys.argv[1], int(sys.argv[2])
rows = b"".join(b"\0" + os.urandom(size * 3) for _ in range(size))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(path, "wb") as png:
    png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))
PY
}

# Ctrl-C in the middle of a batch (Wine hands SIGINT to the console's
# handlers as Ctrl-C): status 130, the running jobs' temporary files gone,
# every output there complete.
check_interrupted_batch() {
  mkdir -p batch/in
  noise_png batch/noise.png 2048
  vantrel encode batch/noise.png -t 3 -o batch/in/s1.rle
  local i
  for i in $(seq 2 40); do cp batch/in/s1.rle "batch/in/s$i.rle"; done
  wine "$exe" decode batch/in -o batch/out -j 2 -q & local pid=$!  # wine itself, to be signalled
  local waited=0
  while [ "$(ls batch/out 2>/dev/null | wc -l)" -lt 2 ] && kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 600 ]; do
    sleep 0.05
    waited=$((waited + 1))
  done
  kill -INT "$pid"
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 130 ] || fail "an interrupted batch ended with status $status"
  [ "$(temporaries batch/out)" -eq 0 ] || fail "an interrupted batch left temporary files"
  local png
  for png in batch/out/*.png; do
    [ "$(tail -c 8 "$png" | head -c 4)" = IEND ] || fail "$png is incomplete"
  done
}

for check in check_names check_readme_batch_file check_read_only check_link_under_output check_failed_conversion check_max_pixels \
             check_interrupted_batch; do
  echo "tool-checks: $check"
  "$check"
done
[ "$failures" -eq 0 ] || { echo "tool-checks: $failures failures" >&2; exit 1; }
echo "tool-checks: the tool's Windows guarantees hold"
