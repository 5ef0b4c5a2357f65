#!/usr/bin/env bash
# Medians of bench_load_responsiveness --close-after over moments of one load (by default the
# large model that make-large-model.py writes), for the viewer and the preview: the time from
# the close request until the window is gone, until no thread but the main one works any
# more, and the longest main-queue gap after the request.
#
#   bench/loadui/close-responsiveness.sh [BUILD_DIR] [RUNS] [MODEL.gltf] [MOMENT_MS...]
#
# Defaults: build/default, 3 runs, the large model, closes 0.3, 3, 8, 15 and 25 s after the
# open. Each run is a process of its own, under a virtual display (tests/support/run-gui.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/default}
runs=${2:-3}
model=${3:-}
shift $(( $# < 3 ? $# : 3 ))
bench="$build/bin/bench_load_responsiveness"
[ -n "$model" ] || model=$(python3 "$here/make-large-model.py" "${TMPDIR:-/tmp}/orvalis-large-model")
moments=("$@")
[ ${#moments[@]} -gt 0 ] || moments=(300 3000 8000 15000 25000)

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-8s %-30s %10s %10s %10s %10s\n' program model "close at" "gone ms" "idle ms" "gap ms"
for moment in "${moments[@]}"; do
  for program in viewer preview; do
    results=()
    for ((i = 0; i < runs; i++)); do
      if line=$("$root/tests/support/run-gui.sh" "$bench" "$program" "$model" --close-after "$moment" 2>/dev/null); then
        results+=("$line")
      fi
    done
    column() { printf '%s\n' "${results[@]}" | awk -v c="$1" 'NF == 3 { print $c }' | median; }
    printf '%-8s %-30s %10s %10s %10s %10s\n' "$program" "$(basename "$model")" "$moment" "$(column 1)" "$(column 2)" "$(column 3)"
  done
done
