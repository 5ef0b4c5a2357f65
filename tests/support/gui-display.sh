#!/usr/bin/env bash
# The GUI tests' shared virtual display, as a ctest fixture: `start STATE_DIR` starts one
# virtual X server for the whole run (when there is no DISPLAY) and writes its display
# number to STATE_DIR/display; `stop STATE_DIR` ends it. run-gui.sh uses it when present.
set -euo pipefail
action=$1
state=$2
mkdir -p "$state"
case "$action" in
  start)
    rm -f "$state/display" "$state/pid"
    [ -n "${DISPLAY:-}" ] && exit 0
    fifo="$state/displayfd"
    rm -f "$fifo"
    mkfifo "$fifo"
    # Detached, with no descriptor of ours open, so that ctest does not wait for it.
    setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
      3>"$fifo" </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/pid"
    read -r -t 30 number <"$fifo" || { echo "the virtual X server did not start" >&2; cat "$state/xvfb.log" >&2; exit 1; }
    rm -f "$fifo"
    echo "$number" >"$state/display"
    echo "virtual display :$number"
    ;;
  stop)
    if [ -f "$state/pid" ]; then kill "$(cat "$state/pid")" 2>/dev/null || true; fi
    rm -f "$state/display" "$state/pid"
    ;;
  *) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
