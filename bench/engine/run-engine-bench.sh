#!/usr/bin/env bash
# Engine benchmarks with the yardsticks of the machine they run on.
#
#   bench/engine/run-engine-bench.sh [COUNT]      (default 2000)
#
# Builds the engine benchmarks optimised (build/bench-engine), reuses or makes
# COUNT distinct 1920 x 1080 JPEGs under build/corpus-COUNT-0 and a folder of
# at least 10,000 hard links to them for the warm-cache run, then prints:
#   - analysis throughput of a whole similar search (dHash 16), cold and warm,
#     against `djpeg -scale 1/8 -grayscale` over the same files on 2 processes;
#   - the comparison strategies on synthetic hashes (pairwise N = 20,000,
#     multi-index N = 1,000,000);
#   - SHA-256 throughput against `sha256sum` over the same files.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here"
count=${1:-2000}
build="$here/build/bench-engine"
corpus="$here/build/corpus-$count-0"
warm="$here/build/corpus-$count-0-links"

for tool in djpeg sha256sum python3 cmake; do
  command -v "$tool" >/dev/null || { echo "run-engine-bench: $tool is missing"; exit 1; }
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DIMAGOTWIN_TESTS=OFF -DIMAGOTWIN_BENCH=ON \
  -DIMAGOTWIN_PARTS="imaging;methods;cache;engine;results;cli" >/dev/null
cmake --build "$build" -j2 --target engine_bench make-corpus >/dev/null

if [ ! -f "$corpus/.complete" ]; then
  "$(find "$build" -type f -name make-corpus -perm -u+x | head -1)" "$corpus" "$count" 0 2
  touch "$corpus/.complete"
fi
mapfile -d '' files < <(find "$corpus" -type f -name '*.jpg' -print0 | sort -z)
if [ ! -f "$warm/.complete" ]; then
  rm -rf "$warm"
  copies=$(( (10000 + ${#files[@]} - 1) / ${#files[@]} ))
  for ((k = 0; k < copies; k++)); do
    mkdir -p "$warm/$k"
    ln -f "${files[@]}" "$warm/$k/"
  done
  touch "$warm/.complete"
fi

now() { date +%s.%N; }
bytes=$(find "$corpus" -type f -name '*.jpg' -printf '%s\n' | awk '{ s += $1 } END { print s }')
cat "${files[@]}" >/dev/null  # page cache warm for every contender

# Other processes share this machine: djpeg and the cold search run in turns,
# three rounds, and the best round of each counts.
bench="$build/bench/engine/engine_bench"
djpeg_best=0
cold_best=0
for round in 1 2 3; do
  t0=$(now)
  printf '%s\0' "${files[@]}" | xargs -0 -P2 -n 64 sh -c 'for f; do djpeg -scale 1/8 -grayscale "$f"; done >/dev/null' _
  t1=$(now)
  djpeg_best=$(awk -v n="${#files[@]}" -v a="$t0" -v b="$t1" -v best="$djpeg_best" 'BEGIN { r = n / (b - a); print (r > best ? r : best) }')
  IMAGOTWIN_BENCH_PHOTOS="$corpus" "$bench" --benchmark_filter=SearchCold \
    --benchmark_out="$build/cold-$round.json" --benchmark_out_format=json >/dev/null
  cold_best=$(python3 -c "import json,sys; b=json.load(open(sys.argv[1]))['benchmarks'][0]['images_per_s']; print(max(b, float(sys.argv[2])))" \
    "$build/cold-$round.json" "$cold_best")
done
t1=$(now)
printf '%s\0' "${files[@]}" | xargs -0 sha256sum >/dev/null
t2=$(now)

json="$build/engine-bench.json"
IMAGOTWIN_BENCH_PHOTOS="$corpus" IMAGOTWIN_BENCH_WARM="$warm" "$bench" --benchmark_filter=-SearchCold \
  --benchmark_out="$json" --benchmark_out_format=json

python3 - "$json" "$bytes" "$t1" "$t2" "$djpeg_best" "$cold_best" <<'PY'
import json, sys
path, size, t1, t2, djpeg, cold = sys.argv[1], int(sys.argv[2]), *map(float, sys.argv[3:])
b = {x["name"]: x for x in json.load(open(path))["benchmarks"]}
shasum = size / (t2 - t1) / 1e6
def get(name, key): return b[name][key]
warm = b["BM_SearchWarm/iterations:3/real_time"]
pair = b["BM_PairwiseDHash16/20000/real_time"]
mi = b["BM_MultiIndexDHash8/1000000/iterations:3/real_time"]
hashed = get("BM_HashFiles/iterations:2/real_time", "bytes_per_second") / 1e6
exact2 = get("BM_SearchExact/2/iterations:2/real_time", "bytes_per_second") / 1e6
ms = lambda x: x["real_time"] * {"ms": 1, "s": 1000, "us": 1e-3, "ns": 1e-6}[x["time_unit"]]
print()
print(f"{'measure':44} {'engine':>12} {'yardstick':>12} {'ratio':>7}  target")
print(f"{'analysis, cold, images/s (best of 3)':44} {cold:12.1f} {djpeg:12.1f} {cold / djpeg:7.2f}  >= 0.80 x djpeg -P2")
print(f"{'warm search of %d files, ms' % warm['images']:44} {ms(warm):12.1f} {1000:12.0f} {ms(warm) / 1000:7.2f}  < 1 s")
print(f"{'pairwise N=20000 dHash-16, ms':44} {ms(pair):12.1f} {2000:12.0f} {ms(pair) / 2000:7.2f}  < 2 s")
print(f"{'multi-index N=1e6 dHash-8 T=95, ms (build+compare)':44} {ms(mi):12.1f}")
print(f"{'  index build s / MiB / candidates visited':44} {mi['build_s']:.3f} / {mi['index_MiB']:.1f} / {mi['candidates']:.0f}")
print(f"{'SHA-256 read+hash 1 thread, MB/s':44} {hashed:12.1f} {shasum:12.1f} {hashed / shasum:7.2f}  within 1.2 x sha256sum")
print(f"{'exact search 2 workers, MB/s':44} {exact2:12.1f}")
PY
