#!/usr/bin/env bash
# Runs the most complete program that the build has on the sample model.
set -euo pipefail
build=$1
model=$2
bin="$build/bin"
if [ -x "$bin/OrvalisThumbnailExtension" ]; then
  out="$build/sample-thumbnail.png"
  "$bin/OrvalisThumbnailExtension" -s 512 "$model" "$out"
  echo "Thumbnail of $model written to $out"
else
  echo "No program is built yet." >&2
  exit 1
fi
