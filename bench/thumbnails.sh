#!/usr/bin/env bash
# Times the thumbnailer against f3d, the thumbnailer that Debian 12 users have today, on
# every model of tests/data/models at 256 px: the two alternate run by run, and per model the
# median wall time, the median peak memory (RSS) and the ratios ours/f3d are printed.
#
#   bash bench/thumbnails.sh [runs per model, default 5]
#
# Installs f3d, Xvfb and GNU time when they are missing (f3d needs an X display, so a
# virtual one is started). Never run by make test or CI.
set -euo pipefail

runs=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
assets="$root/tests/data/models"
ours="$root/build/default/bin/OrvalisThumbnailExtension"
[ -d "$assets" ] || { echo "no tests/data/models in the project" >&2; exit 1; }
[ -x "$ours" ] || { echo "build first: make build" >&2; exit 1; }

need=()
command -v f3d >/dev/null || need+=(f3d)
command -v Xvfb >/dev/null || need+=(xvfb)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
work=$(mktemp -d)
sleep 1

# Prints "seconds kilobytes exit-status" of one run.
measure() {
  local out=$work/measure
  /usr/bin/time -f "%e %M" -o "$out" "$@" >/dev/null 2>&1 && status=0 || status=$?
  echo "$(cat "$out" | tail -n 1) $status"
}

median() { sort -g | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

printf '%-58s %9s %9s %7s %9s %9s %7s\n' model ours_s f3d_s time ours_MiB f3d_MiB memory
time_ratios=()
memory_ratios=()
while IFS= read -r model; do
  name=${model#"$assets"/}
  : > "$work/ours"; : > "$work/f3d"
  for ((i = 0; i < runs; i++)); do
    measure "$ours" -s 256 "$model" "$work/ours.png" >> "$work/ours"
    DISPLAY=$display measure f3d --output="$work/f3d.png" --resolution=256,256 "$model" >> "$work/f3d"
  done
  ot=$(cut -d' ' -f1 "$work/ours" | median); om=$(cut -d' ' -f2 "$work/ours" | median)
  ft=$(cut -d' ' -f1 "$work/f3d" | median); fm=$(cut -d' ' -f2 "$work/f3d" | median)
  tr=$(awk -v a="$ot" -v b="$ft" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
  mr=$(awk -v a="$om" -v b="$fm" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
  failed=""
  grep -qv ' 0$' "$work/f3d" && failed=" (f3d failed)"
  grep -qv ' 0$' "$work/ours" && failed="$failed (ours failed)"
  printf '%-58s %9.3f %9.3f %7s %9.1f %9.1f %7s%s\n' "$name" "$ot" "$ft" "$tr" \
    "$(awk -v k="$om" 'BEGIN { print k / 1024 }')" "$(awk -v k="$fm" 'BEGIN { print k / 1024 }')" "$mr" "$failed"
  time_ratios+=("$tr"); memory_ratios+=("$mr")
done < <(find "$assets" -name '*.gltf' | sort)

echo
echo "median ratio ours/f3d: time $(printf '%s\n' "${time_ratios[@]}" | median), peak memory $(printf '%s\n' "${memory_ratios[@]}" | median)"
