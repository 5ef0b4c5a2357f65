#!/usr/bin/env bash
# Medians of bench_load_responsiveness over the models of tests/data/models and the large
# model that make-large-model.py writes (six copies of SpecGlossVsMetalRough, about 88 MB),
# for the viewer and the preview: longest gap between two main-queue turns during the load,
# the longest one while the scene view uploads the scene, the time until the whole scene was
# first drawn, and resident memory with the model shown.
#
#   bench/loadui/load-responsiveness.sh [BUILD_DIR] [RUNS] [MODEL.gltf...]
#
# Defaults: build/default, 5 runs, every model of tests/data/models and the large one.
# Each run is a process of its own, under a virtual display (tests/support/run-gui.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/default}
runs=${2:-5}
bench="$build/bin/bench_load_responsiveness"
shift $(( $# < 2 ? $# : 2 ))
large=$(python3 "$here/make-large-model.py" "${TMPDIR:-/tmp}/orvalis-large-model")
models=("$@")
[ ${#models[@]} -gt 0 ] || models=("$root"/tests/data/models/*/*.gltf "$large")

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
printf '%-8s %-38s %12s %12s %12s %10s\n' program model "gap ms" "upload gap" "load ms" "RSS MiB"
for model in "${models[@]}"; do
  for program in viewer preview; do
    results=()
    for ((i = 0; i < runs; i++)); do
      if line=$("$root/tests/support/run-gui.sh" "$bench" "$program" "$model" 2>"$errors"); then
        results+=("$line $(awk '/^upload-gaps / { print $3 }' "$errors")")
      fi
    done
    column() { printf '%s\n' "${results[@]}" | awk -v c="$1" 'NF == 4 { print $c }' | median; }
    printf '%-8s %-38s %12s %12s %12s %10s\n' "$program" "$(basename "$model")" "$(column 1)" "$(column 4)" "$(column 2)" \
      "$(column 3)"
  done
done
