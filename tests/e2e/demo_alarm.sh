#!/usr/bin/env bash
# What `make run` shows a newcomer: within half a minute the demo camera's
# scene change raises an alarm, its frame is saved in the demo folder, and
# the window shows "ALARM!" in its status bar (a screenshot, kept as
# BUILD/e2e/demo_alarm.png).
set -u
build=$1
src=$2
work=$(mktemp -d)
pid=
# run-demo stops the program and the camera it started when it is stopped.
trap '[[ -n $pid ]] && kill -TERM $pid 2>/dev/null && wait $pid 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config QV_DEMO_LOG=$work/cam.log
export QV_DEMO_FRAMES=$work/frames
fail() { echo "FAIL: $*"; tail -20 "$work/out" 2>/dev/null; exit 1; }
[[ -n "${DISPLAY:-}" ]] || fail "no DISPLAY (run under scripts/with-xvfb)"

QV_RUN_SECONDS=40 "$src/scripts/run-demo" "$build" >"$work/out" 2>&1 &
pid=$!
start=$SECONDS
saved=
while ((SECONDS - start < 30)); do
  saved=$(ls "$QV_DEMO_FRAMES"/cam_*.jpg 2>/dev/null | head -1)
  [[ -n $saved ]] && break
  kill -0 $pid 2>/dev/null || fail "run-demo ended early"
  sleep 0.2
done
[[ -n $saved ]] || fail "no alarm within 30 s: no frame saved in $QV_DEMO_FRAMES"
took=$((SECONDS - start))

# The status bar: the window's bottom rows; the note is drawn in red.
win=$(xdotool search --name '^Quorvel - demo$' | head -1)
[[ -n $win ]] || fail "no window named 'Quorvel - demo'"
eval "$(xdotool getwindowgeometry --shell "$win")"
red=0
for _ in $(seq 20); do
  import -window root "$work/shot.png" 2>/dev/null
  red=$(convert "$work/shot.png" -crop "${WIDTH}x16+${X}+$((Y + HEIGHT - 16))" +repage txt:- |
        awk -F'[(),]' 'NR > 1 { r = $2; g = $3; b = $4; if (r > 150 && g < 60 && b < 60) n++ }
                       END { print n + 0 }')
  ((red > 30)) && break
  sleep 0.25
done
mkdir -p "$build/e2e" && cp "$work/shot.png" "$build/e2e/demo_alarm.png"
((red > 30)) || fail "the status bar shows no ALARM! ($red red pixels)"
kill -TERM $pid
wait $pid
pid=
! xdotool search --name '^Quorvel - demo$' >/dev/null || fail "the demo window stayed after run-demo ended"
echo "demo alarm: after ${took} s, frame $(basename "$saved"), the note on screen"
