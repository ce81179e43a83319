#!/usr/bin/env bash
# The desktop window's two measurements under Wine and Xvfb (build the win64
# preset first): start-up with 100 saved folders over STARTS program starts
# (default 5), with min / median / max of the totals and the median of every
# start-up step, then the window's answer times during a 5,000-image search.
#   bench/win/run-window-bench.sh [BUILD_DIR] [STARTS]
#   STARTUP_ONLY=1 bench/win/run-window-bench.sh    # skip the search
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/win64}
starts=${2:-5}
bench=$build/bench/win/window_bench.exe
log=$(mktemp)
all=$(mktemp)
trap 'rm -f "$log" "$all"' EXIT
run() {  # never pipe a Wine start: its services would hold the pipe open
  xvfb-run -a -s "-screen 0 1280x1024x24" "$here/scripts/wine-run" "$bench" "$@" >"$log" 2>&1 || true
  grep -a -q -E '^(startup_ms|images)' "$log" || { echo "window_bench $* failed:"; cat "$log"; exit 1; }
  grep -a -E '^(startup_ms|idle_done_ms|first_show|step|images)' "$log" | tr -d '\r' >>"$all"
}
for ((i = 0; i < starts; ++i)); do run startup 100; done
grep -E '^(startup_ms|idle_done_ms|first_show)' "$all"
awk '
  function stats(name, a, n,    i, j, t) {
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    printf "%-22s min %7.1f  median %7.1f  max %7.1f\n", name, a[1], a[int((n + 1) / 2)], a[n]
  }
  /^startup_ms/   { ++n; wall[n] = $2; cpu[n] = $4; delete seenInRun }
  /^idle_done_ms/ { ++m; idle[m] = $2; idlecpu[m] = $4 }
  /^step/ {
    name = $5; for (k = 6; k <= NF; ++k) name = name " " $k
    if (++seenInRun[name] > 1) name = name " (" seenInRun[name] ")"  # a step that runs twice in one start
    if (!(name in seen)) { seen[name] = ++steps; order[steps] = name }
    s = seen[name]; c = ++count[s]; took[s, c] = $3; cpuat[s, c] = $4
  }
  END {
    print "--- over " n " starts"
    stats("startup wall ms", wall, n); stats("startup cpu ms", cpu, n)
    if (m) { stats("idle work done wall ms", idle, m); stats("idle work done cpu ms", idlecpu, m) }
    print "--- median per step: step wall ms, window-thread cpu ms at its end"
    for (s = 1; s <= steps; ++s) {
      delete a; delete b; c = count[s]
      for (i = 1; i <= c; ++i) { a[i] = took[s, i]; b[i] = cpuat[s, i] }
      for (i = 1; i <= c; ++i) for (j = i + 1; j <= c; ++j) {
        if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
      }
      printf "  %7.1f %7.1f  %s\n", a[int((c + 1) / 2)], b[int((c + 1) / 2)], order[s]
    }
  }' "$all"
[ -n "${STARTUP_ONLY:-}" ] || { run responsiveness 5000; grep -E '^images' "$all"; }
