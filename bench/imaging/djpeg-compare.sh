#!/usr/bin/env bash
# Times the search's JPEG path against libjpeg-turbo's own command-line
# decoder on the same 12 MP photo-like file (quality 90):
#   djpeg -scale 1/8 -grayscale   (the least work any decoder can do for a
#                                   grey thumbnail: DC coefficients of luma)
#   decodeGrey(bytes, 512)        (our path: DCT-scaled RGB, grey, area filter)
#
# usage: bench/imaging/djpeg-compare.sh [BUILD_DIR] [RUNS]
# BUILD_DIR defaults to build/native (configured with IMAGOTWIN_BENCH=ON).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/native}
runs=${2:-50}
bench="$build/bench/imaging/imaging_bench"
[ -x "$bench" ] || { echo "no $bench: build with -DIMAGOTWIN_BENCH=ON first" >&2; exit 1; }
command -v djpeg >/dev/null || { echo "djpeg missing (libjpeg-turbo-progs)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bench" --write-jpeg="$tmp/photo.jpg"
echo "fixture: $(stat -c %s "$tmp/photo.jpg") bytes, $(djpeg -scale 1/8 -grayscale "$tmp/photo.jpg" | head -2 | tail -1)"

# One warm-up, then $runs decodes. Both sides are compared in CPU time (user
# + system), which a busy machine distorts far less than wall time. The loop
# includes djpeg's process start (well under a millisecond of CPU), which this
# measurement leaves in on purpose: it is what a caller of the tool pays.
djpeg -scale 1/8 -grayscale -outfile /dev/null "$tmp/photo.jpg"
/usr/bin/time -f '%U %S' -o "$tmp/cpu" bash -c '
  for ((i = 0; i < $1; i++)); do djpeg -scale 1/8 -grayscale -outfile /dev/null "$2"; done' _ "$runs" "$tmp/photo.jpg"
djpeg_ms=$(awk -v n="$runs" '{ printf "%.2f", ($1 + $2) * 1000 / n }' "$tmp/cpu")
echo "djpeg -scale 1/8 -grayscale: $djpeg_ms ms/image (CPU) over $runs runs"

ours_ms=$("$bench" --benchmark_filter='BM_DecodeGreyJpeg12MpTo512$' --benchmark_min_time=2 \
            --benchmark_format=csv 2>/dev/null | awk -F, '/BM_DecodeGreyJpeg12MpTo512/ { print $4 }')
echo "decodeGrey(maxSide 512):     $ours_ms ms/image (CPU)"
awk -v a="$ours_ms" -v b="$djpeg_ms" 'BEGIN { printf "ratio ours/djpeg: %.2f\n", a / b }'
