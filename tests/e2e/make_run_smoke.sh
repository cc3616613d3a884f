#!/usr/bin/env bash
# What `make run` starts, for a few seconds on the test X server: frames are
# fetched from the demo camera, a screenshot shows the window, and the
# program quits cleanly on SIGTERM (both quit lines, settings written).
set -u
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config QV_DEMO_LOG=$work/cam.log
fail() { echo "FAIL: $*"; cat "$work/out" 2>/dev/null | tail -20; exit 1; }
[[ -n "${DISPLAY:-}" ]] || fail "no DISPLAY (run under scripts/with-xvfb)"

QV_RUN_SECONDS=5 "$src/scripts/run-demo" "$build" >"$work/out" 2>&1 &
pid=$!
sleep 4
import -window root "$work/shot.png" 2>/dev/null
wait $pid || fail "run-demo failed"
requests=$(grep -c 'GET /cam.jpg' "$work/cam.log" 2>/dev/null || echo 0)
(( requests >= 2 )) || fail "only $requests requests reached the camera"
grep -q '^Worker started$' "$work/out" || fail "the worker did not start"
grep -q '^Requesting thread quit...$' "$work/out" || fail "no first quit line"
grep -q '^Requesting thread quit...ok$' "$work/out" || fail "no second quit line"
"$build/tools/qvsettings/qvsettings" dump "$work/config/Quorvel-demo" >"$work/dump" ||
  fail "settings file not readable"
grep -q '^ *winpos\[0\]' "$work/dump" || fail "settings lack winpos"
if [[ -f "$work/shot.png" ]]; then
  mkdir -p "$build/e2e" && cp "$work/shot.png" "$build/e2e/make_run_smoke.png"
fi
echo "smoke: $requests requests, clean quit"
