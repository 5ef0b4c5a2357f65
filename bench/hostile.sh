#!/usr/bin/env bash
# Runs the thumbnailer as a whole program on every hostile document of the tests, at the
# sizes that the extensions' own budget needs (a 200 MB document, 8192-pixel images, a
# million primitives, ...), and prints per document the wall time, the peak memory (RSS),
# what came out (picture or icon) and what was expected; then the peak memory of the load
# alone as the preview loads it (bench_load_peak: images at full size, no window) and
# whether that load ended with a scene.
#
#   bash bench/hostile.sh [size in pixels, default 256]
#
# Installs GNU time when it is missing. Never run by make test or CI.
set -euo pipefail

size=${1:-256}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/default/bin"
[ -x "$bin/OrvalisThumbnailExtension" ] && [ -x "$bin/write_hostile_documents" ] && [ -x "$bin/bench_load_peak" ] ||
  { echo "build first: cmake --build --preset default --target OrvalisThumbnailExtension write_hostile_documents bench_load_peak" >&2; exit 1; }
if [ ! -x /usr/bin/time ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends time >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/write_hostile_documents" "$work/documents" --large
# The icon as the thumbnailer draws it at this size: the thumbnail of a file that is no document.
printf 'x' > "$work/not-a-document.gltf"
"$bin/OrvalisThumbnailExtension" -s "$size" "$work/not-a-document.gltf" "$work/icon.png" 2>/dev/null

printf '%-4s %-52s %8s %9s %-8s %-8s %9s %s\n' case document seconds peak_MiB result expected load_MiB load
while IFS=$'\t' read -r folder expected name; do
  out="$work/$folder.png"
  /usr/bin/time -f "%e %M" -o "$work/time" "$bin/OrvalisThumbnailExtension" -s "$size" \
    "$work/documents/$folder/model.gltf" "$out" 2>"$work/$folder.log" >/dev/null && status=0 || status=$?
  read -r seconds kilobytes < <(tail -n 1 "$work/time")
  if [ "$status" -ne 0 ] || [ ! -s "$out" ]; then result="failed($status)"
  elif cmp -s "$out" "$work/icon.png"; then result=icon
  else result=picture; fi
  IFS=$'\t' read -r load_peak load_result < <("$bin/bench_load_peak" "$work/documents/$folder/model.gltf" 2>/dev/null)
  printf '%-4s %-52s %8.2f %9.1f %-8s %-8s %9s %s\n' "$folder" "$name" "$seconds" \
    "$(awk -v k="$kilobytes" 'BEGIN { print k / 1024 }')" "$result" "$expected" "$load_peak" "${load_result%%:*}"
done < "$work/documents/cases.tsv"
