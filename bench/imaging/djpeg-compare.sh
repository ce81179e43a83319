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

# One warm-up, then $runs decodes. The loop includes djpeg's process start
# (about a millisecond), which this measurement leaves in on purpose: it is
# what a caller of the tool pays.
djpeg -scale 1/8 -grayscale -outfile /dev/null "$tmp/photo.jpg"
start=$(date +%s%N)
for ((i = 0; i < runs; i++)); do
  djpeg -scale 1/8 -grayscale -outfile /dev/null "$tmp/photo.jpg"
done
end=$(date +%s%N)
djpeg_ms=$(awk -v t=$((end - start)) -v n="$runs" 'BEGIN { printf "%.2f", t / n / 1e6 }')
echo "djpeg -scale 1/8 -grayscale: $djpeg_ms ms/image over $runs runs"

ours_ms=$("$bench" --benchmark_filter='BM_DecodeGreyJpeg12MpTo512$' --benchmark_min_time=2 \
            --benchmark_format=csv 2>/dev/null | awk -F, '/BM_DecodeGreyJpeg12MpTo512/ { print $3 }')
echo "decodeGrey(maxSide 512):     $ours_ms ms/image (wall time)"
awk -v a="$ours_ms" -v b="$djpeg_ms" 'BEGIN { printf "ratio ours/djpeg: %.2f\n", a / b }'
