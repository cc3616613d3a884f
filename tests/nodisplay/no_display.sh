#!/usr/bin/env bash
# quorvel with no X display and no Wayland one (and with SDL asked for its
# off-screen or dummy driver): one line on standard error, exit status 1,
# at once (10 s: a program that waits for a display would hang; a loaded
# machine may take over a second just to start one), and no settings file
# (nor anything else) written.
set -u
bin=$1
fail=0
run_case() {
  local name=$1; shift
  local home
  home=$(mktemp -d)
  local start end rc
  start=$(date +%s%N)
  env -u QV_DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config" "$@" \
    "$bin" >"$home.out" 2>"$home.err" </dev/null
  rc=$?
  end=$(date +%s%N)
  local ms=$(( (end - start) / 1000000 ))
  local lines
  lines=$(wc -l <"$home.err")
  local files
  files=$(find "$home" -mindepth 1 | wc -l)
  if [[ $rc != 1 || $lines != 1 || $ms -ge 10000 || $files != 0 ]] ||
     ! grep -q '^quorvel: cannot open display: ..*$' "$home.err"; then
    echo "FAIL $name: exit $rc, $lines lines on stderr, $ms ms, $files files written"
    sed 's/^/  stderr: /' "$home.err"
    find "$home" -mindepth 1 | sed 's/^/  file: /'
    fail=1
  else
    echo "ok   $name: exit 1 in $ms ms: $(cat "$home.err")"
  fi
  rm -rf "$home" "$home.out" "$home.err"
}
run_case "no DISPLAY" env -u DISPLAY
run_case "DISPLAY of no server" env DISPLAY=:1999
run_case "SDL asked for offscreen" env -u DISPLAY SDL_VIDEODRIVER=offscreen
run_case "SDL asked for dummy" env DISPLAY=:1999 SDL_VIDEODRIVER=dummy
exit $fail
