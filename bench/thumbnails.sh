#!/usr/bin/env bash
# Times the thumbnailer on every model of tests/data/models at 256 px against two yardsticks:
# the floor (bench/floor: EGL alone, one shader, one triangle into a 256 x 256 framebuffer,
# read back: the least a GPU thumbnail costs on this machine) and, when it is installed, f3d,
# the thumbnailer that Debian 12 users have today. The programs alternate run by run after one
# warm-up run each; per model the median wall time, the median peak memory (RSS) and the
# ratios ours/floor (and ours/f3d) are printed, then the medians of the ratios.
#
#   bash bench/thumbnails.sh [runs per model, default 5]
#   ASSETS=/elsewhere/assets bash bench/thumbnails.sh    (another folder of models)
#
# Needs GNU time (/usr/bin/time) and a default build with the floor (make build). Installs
# nothing: without f3d only ours/floor is printed; f3d needs an X display, so a virtual one is
# started when Xvfb is there. Never run by make test or CI.
set -euo pipefail
export LC_ALL=C  # a decimal point in the times, whatever the locale

runs=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
assets=${ASSETS:-"$root/tests/data/models"}
ours="$root/build/default/bin/OrvalisThumbnailExtension"
floor="$root/build/default/bin/thumbnail_floor"
[ -d "$assets" ] || { echo "no $assets: set ASSETS to a folder of models" >&2; exit 1; }
[ -x "$ours" ] && [ -x "$floor" ] || { echo "build first: make build" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is missing: apt-get install time" >&2; exit 1; }

work=$(mktemp -d)
xvfb=""
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

with_f3d=0
if command -v f3d >/dev/null; then
  if [ -n "${DISPLAY:-}" ]; then
    with_f3d=1
  elif command -v Xvfb >/dev/null; then
    export DISPLAY=:$((90 + RANDOM % 100))
    Xvfb "$DISPLAY" -screen 0 1024x768x24 >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    with_f3d=1
  else
    echo "f3d is installed but there is neither a display nor Xvfb: comparing with the floor only" >&2
  fi
fi

# Prints "seconds kilobytes exit-status" of one run. The wall time is read around the run to
# the microsecond: GNU time's own is in hundredths, a twentieth of a thumbnail's 0.2 s.
measure() {
  local out=$work/measure start end
  start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$out" "$@" >/dev/null 2>&1 && status=0 || status=$?
  end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(tail -n 1 "$out") $status"
}

median() { sort -g | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

run_ours() { measure "$ours" -s 256 "$1" "$work/ours.png"; }
run_floor() { measure "$floor"; }
run_f3d() { measure f3d --output="$work/f3d.png" --resolution=256,256 "$1"; }

header=(model ours_s floor_s t/floor)
[ $with_f3d -eq 0 ] || header+=(f3d_s t/f3d)
header+=(ours_MiB floor_MiB m/floor)
[ $with_f3d -eq 0 ] || header+=(f3d_MiB m/f3d)
printf '%-58s' "${header[0]}"; printf ' %9s' "${header[@]:1}"; echo

floor_time=(); floor_memory=(); f3d_time=(); f3d_memory=()
while IFS= read -r model; do
  name=${model#"$assets"/}
  : > "$work/ours"; : > "$work/floor"; : > "$work/f3d"
  run_ours "$model" >/dev/null; run_floor >/dev/null
  [ $with_f3d -eq 0 ] || run_f3d "$model" >/dev/null
  for ((i = 0; i < runs; i++)); do
    run_ours "$model" >> "$work/ours"
    run_floor >> "$work/floor"
    [ $with_f3d -eq 0 ] || run_f3d "$model" >> "$work/f3d"
  done
  ot=$(cut -d' ' -f1 "$work/ours" | median); om=$(cut -d' ' -f2 "$work/ours" | median)
  lt=$(cut -d' ' -f1 "$work/floor" | median); lm=$(cut -d' ' -f2 "$work/floor" | median)
  row=("$ot" "$lt" "$(ratio "$ot" "$lt")")
  floor_time+=("$(ratio "$ot" "$lt")"); floor_memory+=("$(ratio "$om" "$lm")")
  if [ $with_f3d -eq 1 ]; then
    ft=$(cut -d' ' -f1 "$work/f3d" | median); fm=$(cut -d' ' -f2 "$work/f3d" | median)
    row+=("$ft" "$(ratio "$ot" "$ft")")
    f3d_time+=("$(ratio "$ot" "$ft")"); f3d_memory+=("$(ratio "$om" "$fm")")
  fi
  row+=("$(mib "$om")" "$(mib "$lm")" "$(ratio "$om" "$lm")")
  [ $with_f3d -eq 0 ] || row+=("$(mib "$fm")" "$(ratio "$om" "$fm")")
  failed=""
  grep -qv ' 0$' "$work/ours" && failed=" (ours failed)"
  grep -qv ' 0$' "$work/floor" && failed="$failed (floor failed)"
  [ $with_f3d -eq 0 ] || ! grep -qv ' 0$' "$work/f3d" || failed="$failed (f3d failed)"
  printf '%-58s' "$name"; printf ' %9s' "${row[@]}"; echo "$failed"
done < <(find -L "$assets" -name '*.gltf' | sort)

echo
echo "median ratio ours/floor: time $(printf '%s\n' "${floor_time[@]}" | median)," \
  "peak memory $(printf '%s\n' "${floor_memory[@]}" | median)"
if [ $with_f3d -eq 1 ]; then
  echo "median ratio ours/f3d: time $(printf '%s\n' "${f3d_time[@]}" | median)," \
    "peak memory $(printf '%s\n' "${f3d_memory[@]}" | median)"
else
  echo "f3d is not installed: no ours/f3d ratios"
fi
