#!/usr/bin/env bash
# What `make run` starts, on the test X server until two frames were asked
# for: frames are fetched from the demo camera, a screenshot shows the
# window, and the program quits cleanly on SIGTERM (both quit lines,
# settings written).
set -u
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config QV_DEMO_LOG=$work/cam.log
fail() { echo "FAIL: $*"; cat "$work/out" 2>/dev/null | tail -20; exit 1; }
[[ -n "${DISPLAY:-}" ]] || fail "no DISPLAY (run under scripts/with-xvfb)"

. "$src/tests/e2e/lib.sh"
# Stopped with SIGTERM once two frames were asked for (the 120 s are only
# there to end a hang).
QV_RUN_SECONDS=120 "$src/scripts/run-demo" "$build" >"$work/out" 2>&1 &
pid=$!
requests() { grep -c 'GET /cam.jpg' "$work/cam.log" 2>/dev/null || echo 0; }
two_requests() { (($(requests) >= 2)); }
wait_until 60 two_requests || fail "only $(requests) requests reached the camera"
import -window root "$work/shot.png" 2>/dev/null
kill -TERM $pid
wait $pid
rc=$?
((rc == 0 || rc == 143)) || fail "run-demo failed (status $rc)"
requests=$(requests)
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
