#!/usr/bin/env bash
# Runs a GUI test program with a display and temporary user folders, so that tests never
# touch the real home. Without DISPLAY (CI) it uses the run's shared virtual display
# (gui-display.sh, under $ORVALIS_GUI_STATE) or else starts a virtual X server of its own
# that picks a free display number itself (-displayfd), and stops it afterwards.
# Usage: run-gui.sh PROGRAM [ARGS...]
set -euo pipefail

home=$(mktemp -d)
cleanup() {
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/runtime"
# The shader cache may live in the build tree: it only makes later runs faster.
if [ -n "${ORVALIS_GUI_STATE:-}" ]; then export MESA_SHADER_CACHE_DIR="$ORVALIS_GUI_STATE/shader-cache"; fi
unset QT_QPA_PLATFORM
# Tests talk to no session bus (accessibility, desktop portals) of the user's.
export DBUS_SESSION_BUS_ADDRESS=disabled:

listing=0
for argument in "$@"; do [ "$argument" = "--gtest_list_tests" ] && listing=1; done

shared="${ORVALIS_GUI_STATE:-}/display"
if [ -z "${DISPLAY:-}" ] && [ "$listing" -eq 0 ] && [ -n "${ORVALIS_GUI_STATE:-}" ] && [ -f "$shared" ] &&
   kill -0 "$(cat "$ORVALIS_GUI_STATE/pid" 2>/dev/null || echo 0)" 2>/dev/null; then
  export DISPLAY=":$(cat "$shared")"
fi

if [ -z "${DISPLAY:-}" ] && [ "$listing" -eq 0 ]; then
  fifo="$home/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >"$home/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 20 number <"$fifo" || { echo "the virtual X server did not start:" >&2; cat "$home/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$number"
fi

# Under AddressSanitizer, Mesa's driver stays mapped to the end: LeakSanitizer cannot name
# the frames of a library unloaded before exit, so the driver's own leaks would escape the
# suppressions that name it.
if [ -n "${ASAN_OPTIONS:-}" ] && [ "$listing" -eq 0 ]; then
  asan=$(ldd "$1" 2>/dev/null | awk '/libasan/ { print $3 }')
  dri=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1)
  if [ -n "$asan" ] && [ -n "$dri" ]; then export LD_PRELOAD="$asan:$dri${LD_PRELOAD:+:$LD_PRELOAD}"; fi
fi

"$@"
