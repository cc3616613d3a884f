#!/usr/bin/env bash
# The installed program, run from the DESTDIR tree on the headless display
# with a clean home: it starts, keeps running, and quits cleanly on SIGTERM,
# writing its settings.
# Usage: install_starts.sh BUILD
set -u
build=$1
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- stdout"; tail -20 "$work/out" 2>/dev/null
  echo "--- stderr"; tail -20 "$work/err" 2>/dev/null
  exit 1
}

DESTDIR=$work/dest cmake --install "$build" --prefix /usr >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "cmake --install failed"; }
bin=$work/dest/usr/bin
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QV_DISPLAY=headless
mkdir -p "$XDG_CONFIG_HOME"
unset DISPLAY
# An empty address: the program starts without fetching anything.
"$bin/qvsettings" set "$XDG_CONFIG_HOME/Quorvel" url string "" || fail "qvsettings set failed"

"$bin/quorvel" >"$work/out" 2>"$work/err" &
pid=$!
# A signal that comes before main() has blocked it is not a quit request
# yet; the worker starts after that, so wait for it (slow on a loaded
# machine).
for _ in $(seq 300); do
  grep -q '^Worker started$' "$work/out" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "quorvel ended by itself (status $?)"; }
grep -q '^Worker started$' "$work/out" || fail "quorvel did not start its worker within 30 s"
kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "quorvel ended by itself (status $?)"; }
kill -TERM "$pid"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "quorvel still running 10 s after SIGTERM"
wait "$pid"
rc=$?
pid=
(( rc == 0 )) || fail "quorvel exited with status $rc"
grep -q '^Requesting thread quit...ok$' "$work/out" || fail "no clean quit line on stdout"
"$bin/qvsettings" dump "$XDG_CONFIG_HOME/Quorvel" >"$work/dump" 2>&1 ||
  fail "settings file unreadable after quit"
grep -q '^ *url\[0\]' "$work/dump" || fail "settings lost the url: $(cat "$work/dump")"
echo "installed quorvel started and quit cleanly"
