#!/usr/bin/env bash
# Whole-run benchmark of the command line on a corpus of full-HD JPEGs.
#
#   bench/run-corpus.sh [COUNT [NEAR]]     (defaults 2000 and 300)
#
# Builds imagotwin-cli and the corpus generator optimised (build/bench-cli),
# generates COUNT distinct 1920 x 1080 JPEGs plus NEAR near-copies under
# build/corpus-COUNT-NEAR (reused on later runs), then runs a similar-images
# search (dHash) twice: cold (no feature cache) and warm (every feature from the
# cache). Prints images/s, the time after analysis (comparison and grouping),
# the peak memory of each run (/usr/bin/time -v), and, as the yardstick, the
# throughput of `djpeg -scale 1/8 -grayscale` over the same files with two
# processes: the cheapest decode any JPEG reader can do at that size.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
count=${1:-2000}
near=${2:-300}
jobs=${JOBS:-2}
build="$here/build/bench-cli"
corpus="$here/build/corpus-$count-$near"
cache="$build/corpus-$count-$near.cache"

calc() { awk "BEGIN { printf \"%.6f\", $* }"; }
now() { date +%s.%N; }
for tool in /usr/bin/time djpeg cmake; do
  command -v "$tool" >/dev/null || { echo "run-corpus: $tool is missing (scripts/install-deps installs it)"; exit 1; }
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DIMAGOTWIN_TESTS=OFF -DIMAGOTWIN_BENCH=ON \
      -DIMAGOTWIN_PARTS="imaging;methods;cache;engine;results;cli" >/dev/null
cmake --build "$build" -j "$jobs" --target imagotwin-cli make-corpus >/dev/null
cli="$build/cli/imagotwin-cli"

if [ ! -f "$corpus/.complete" ]; then
  echo "Generating $count pictures and $near near-copies in $corpus ..."
  rm -rf "$corpus"
  t0=$(now)
  "$build/bench/cli/make-corpus" "$corpus" "$count" "$near" "$jobs"
  touch "$corpus/.complete"
  printf '  done in %.1f s\n' "$(calc "$(now) - $t0")"
fi
files=$(find "$corpus" -name '*.jpg' | wc -l)
bytes=$(du -sb "$corpus" | cut -f1)
printf 'Corpus: %d JPEG files, %.0f MB, %d hardware threads\n' "$files" "$(calc "$bytes / 1000000")" "$(nproc)"

# run NAME: one search; prints a result line from the tool's own timings and
# /usr/bin/time's wall clock and peak resident set.
run() {
  local name=$1 log="$build/run-$1.log"
  /usr/bin/time -v "$cli" --quiet --timings --cache "$cache" --json "$build/run-$name.json" "$corpus" \
    >/dev/null 2>"$log"
  local wall rss analysis compare groups
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$log")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  analysis=$(sed -n 's/^Timings: analysis \([0-9.]*\) s.*/\1/p' "$log")
  compare=$(sed -n 's/.*comparison and grouping \([0-9.]*\) s.*/\1/p' "$log")
  groups=$(grep -c '"id":' "$build/run-$name.json" || true)
  printf '%-5s %8.2f s wall  %8.1f images/s  analysis %7.2f s  comparison+grouping %6.3f s  peak %6.1f MB  %d groups\n' \
    "$name" "$wall" "$(calc "$files / $wall")" "$analysis" "$compare" "$(calc "$rss / 1024")" "$groups"
}

rm -f "$cache"
sync
run cold
run warm

# The yardstick: libjpeg-turbo's own tool at its cheapest setting.
t0=$(now)
find "$corpus" -name '*.jpg' -print0 | xargs -0 -P 2 -n 64 sh -c 'for f; do djpeg -scale 1/8 -grayscale "$f" >/dev/null; done' sh
djpeg_s=$(calc "$(now) - $t0")
djpeg_rate=$(calc "$files / $djpeg_s")
cold_wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$build/run-cold.log")
printf 'djpeg -scale 1/8 -grayscale, 2 processes: %.2f s, %.1f images/s\n' "$djpeg_s" "$djpeg_rate"
printf 'cold search / djpeg throughput: %.2f\n' "$(calc "($files / $cold_wall) / $djpeg_rate")"
