#!/usr/bin/env bash
# The desktop window's two measurements under Wine and Xvfb (build the win64
# preset first): start-up with 100 saved folders, best and median of five
# program starts, then the window's answer times during a 5,000-image search.
#   bench/win/run-window-bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/win64}
bench=$build/bench/win/window_bench.exe
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() {  # never pipe a Wine start: its services would hold the pipe open
  xvfb-run -a -s "-screen 0 1280x1024x24" "$here/scripts/wine-run" "$bench" "$@" >"$log" 2>&1 || true
  grep -a -E '^(startup_ms|images)' "$log" || { echo "window_bench $* failed:"; cat "$log"; exit 1; }
}
for i in 1 2 3 4 5; do run startup 100; done
run responsiveness 5000
