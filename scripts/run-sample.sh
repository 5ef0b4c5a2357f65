#!/usr/bin/env bash
# Runs the most complete program that the build has on the sample model: the viewer when
# there is a display; without one, the thumbnail and a screenshot of the viewer window made
# under a virtual display.
set -euo pipefail
build=$1
model=$2
bin="$build/bin"
if [ -x "$bin/Orvalis" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/Orvalis" "$model"
fi
if [ -x "$bin/Orvalis" ]; then
  echo "No display: writing the thumbnail and a screenshot of the viewer instead."
fi
if [ -x "$bin/OrvalisThumbnailExtension" ]; then
  out="$build/sample-thumbnail.png"
  "$bin/OrvalisThumbnailExtension" -s 512 "$model" "$out"
  echo "Thumbnail of $model written to $out"
elif [ ! -x "$bin/Orvalis" ]; then
  echo "No program is built yet." >&2
  exit 1
fi
if [ -x "$bin/Orvalis" ]; then
  if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/Orvalis" --screenshot "$build/sample-viewer.png" "$model"
  else
    echo "xvfb-run is not installed: no screenshot of the viewer." >&2
  fi
fi
