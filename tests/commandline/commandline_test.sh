#!/usr/bin/env bash
# --help and --version answer and exit 0, an unknown option gives the usage
# and exit 2, a name that would put the settings file elsewhere is refused
# with exit 2. None of them opens a window or writes a file, and none waits
# for anything (10 s catches one that hangs; a loaded machine may take more
# than a second to start any program).
set -u
q=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A home of its own and no display: a window would fail or hang, not pass.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QV_DISPLAY

long=$(printf 'x%.0s' $(seq 65))
ok64=$(printf 'y%.0s' $(seq 64))
# arguments | status | what stdout holds | what stderr holds
cases=(
  "--help|0|usage: quorvel|"
  "-h|0|usage: quorvel|"
  "--version|0|Quorvel 1.0.0|"
  "garden --help|0|usage: quorvel|"
  "--frobnicate|2||unknown option \"--frobnicate\""
  "-x|2||usage: quorvel"
  "cam/../../x|2||cannot be used: it holds a '/'"
  "/etc/passwd|2||it holds a '/'"
  ".hidden|2||it starts with '.'"
  "..|2||it starts with '.'"
  "$long|2||longer than 64 bytes"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args want out err <<< "$c"
  # shellcheck disable=SC2086
  timeout 10 "$q" $args >"$work/out" 2>"$work/err"
  rc=$?
  [[ $rc == 124 ]] && fail "'$args' hung (10 s)"
  [[ $rc == "$want" ]] || fail "'$args' gave status $rc, not $want: $(cat "$work/err")"
  [[ -z $out || $(cat "$work/out") == *"$out"* ]] || fail "'$args' printed: $(cat "$work/out")"
  [[ -z $err || $(cat "$work/err") == *"$err"* ]] || fail "'$args' said: $(cat "$work/err")"
  [[ $want == 0 && -s $work/err ]] && fail "'$args' wrote to stderr: $(cat "$work/err")"
  [[ $want == 2 && -s $work/out ]] && fail "'$args' wrote to stdout: $(cat "$work/out")"
  left=$(find "$HOME" "$XDG_RUNTIME_DIR" -mindepth 1 2>/dev/null)
  [[ -z $left ]] || fail "'$args' left files: $left"
done
# 64 bytes are still a name (it runs: stopped at once, headless).
QV_DISPLAY=headless timeout 60 "$q" "$ok64" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 1000); do
  grep -q '^Worker started' "$work/out" && break
  sleep 0.05
done
kill -TERM $pid 2>/dev/null
wait $pid
rc=$?
[[ $rc == 0 ]] || fail "a 64-byte name gave status $rc: $(cat "$work/err")"
[[ -f $XDG_CONFIG_HOME/Quorvel-$ok64 ]] || fail "a 64-byte name wrote no settings"
echo "commandline: ${#cases[@]} cases and a 64-byte name passed"
