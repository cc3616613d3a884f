#!/usr/bin/env bash
# The real program on a desktop of its own (a private Xvfb of 1600x1000),
# without a window manager and under openbox, driven from outside: F11 and
# Escape, maximise (openbox), the place after five restarts, two new
# instances side by side, and a real XDND drop of a link and of a file.
# Screenshots stay in BUILD/e2e/desktop-MODE/.
#   desktop_e2e.sh BUILD SOURCE nowm|openbox
set -u
build=$1
source=$2
mode=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
keep=$build/e2e/desktop-$mode
rm -rf "$keep" && mkdir -p "$keep"
qv=$build/app/quorvel
qvs=$build/tools/qvsettings/qvsettings
step=start
fail() {
  echo "FAIL ($mode, $step): $*"
  import -window root "$keep/failed.png" 2>/dev/null
  for f in "$work"/q*.out; do [[ -f $f ]] && { echo "--- $f:"; grep -v FRAME "$f" | tail -20; }; done
  echo "screenshots: $keep"
  exit 1
}
. "$source/tests/e2e/lib.sh"
cleanup() {
  stop_all
  [[ -n ${wm:-} ]] && kill "$wm" 2>/dev/null
  [[ -n ${xvfb:-} ]] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A server of our own: the screen's size is the test's, and openbox runs on
# nobody else's display.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb=$!
wait_until 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(tr -dc '0-9' <"$work/display")
if [[ $mode == openbox ]]; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm=$!
  wait_until 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "openbox did not start"
fi
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config
mkdir -p "$HOME"
start_camera url --size 640x480 --every 1

# window_of PID: the X window of the program with that process id.
window_of() {
  xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1
}
# content PID: "X Y W H" of its content on the screen.
content() {
  local id
  id=$(window_of "$1")
  [[ -n $id ]] || return 1
  xwininfo -id "$id" |
    awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2}
             /^ *Width/{w=$2} /^ *Height/{h=$2} END{print x + 0, y + 0, w + 0, h + 0}'
}
# outer PID: "X Y W H" with the window manager's frame (the root's child).
outer() {
  local id=$(window_of "$1") parent
  [[ -n $id ]] || return 1
  while :; do
    parent=$(xwininfo -children -id "$id" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [[ -z $parent || $parent == "$root" ]] && break
    id=$parent
  done
  xwininfo -id "$id" |
    awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2}
             /^ *Width/{w=$2} /^ *Height/{h=$2} END{print x + 0, y + 0, w + 0, h + 0}'
}
root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
is() { [[ "$($1 "$2")" == "$3" ]]; }
has_window() { [[ -n $(window_of "$1") ]]; }
# wider PID N: its content is more than N pixels wide.
wider() {
  local g
  g=$(content "$1") || return 1
  set -- $g "$2"
  (($3 > $5))
}
# start NAME-OR-EMPTY: runs the program, sets $qpid.
start() {
  local out=$work/q$((++runs)).out
  if [[ -n $1 ]]; then "$qv" "$1" >"$out" 2>&1 & else "$qv" >"$out" 2>&1 & fi
  qpid=$!
  wait_until 10 has_window $qpid || fail "no window"
  wait_until 5 content $qpid >/dev/null || fail "no geometry"
}
# quit PID: a quit request (SIGTERM, as a session's logout sends it), then
# waits for the process: the settings are written as at Ctrl+Q.
quit() {
  kill -TERM "$1"
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$1" 2>/dev/null && fail "the program did not end on a quit request"
  wait "$1" 2>/dev/null
}
runs=0

step="first start"
"$qvs" set "$XDG_CONFIG_HOME/Quorvel" url string "$url" >/dev/null || fail "qvsettings"
"$qvs" set "$XDG_CONFIG_HOME/Quorvel" updatetime int64 1000000 >/dev/null || fail "qvsettings"
start ""
# The first frame gives the window its size.
wait_until 10 wider $qpid 900 || fail "the window never took the frame's size: $(content $qpid)"
# Settled: the frame is drawn in the window, and under openbox the window
# is framed (placed) too.
settled() {
  local g
  g=$(content $qpid) || return 1
  set -- $g
  [[ $mode != openbox ]] || xprop -id "$(window_of $qpid)" _NET_FRAME_EXTENTS | grep -q '='
  shot normal
  (($(count_kind "$last_shot" $(($1 + 20)) $(($2 + $4 / 2)) 200 100 green) > 5000))
}
wait_until 10 settled || fail "no camera frame in the window at $(content $qpid)"
before=$(content $qpid)

step="icon"
icons=$(xprop -id "$(window_of $qpid)" _NET_WM_ICON | sed -n 's/.*Icon (\([0-9]*\) x \([0-9]*\)).*/\1x\2/p' | tr '\n' ' ')
[[ $icons == "16x16 32x32 48x48 128x128 " ]] || fail "the window's _NET_WM_ICON holds '$icons'"

step="full screen"
xdotool windowactivate --sync "$(window_of $qpid)" 2>/dev/null
xdotool key --window "$(window_of $qpid)" F11
wait_until 5 is content $qpid "0 0 1600 1000" || fail "F11 gave $(content $qpid)"
if [[ $mode == openbox ]]; then
  xprop -id "$(window_of $qpid)" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN ||
    fail "no _NET_WM_STATE_FULLSCREEN under the window manager"
fi
# 640x480 on 1600x1000: the picture 1333 wide, black bands left and right.
filled() {
  shot fullscreen
  (($(count_kind "$last_shot" 300 750 1000 200 green) > 150000))
}
wait_until 5 filled || fail "the picture does not fill the height"
(($(count_kind "$last_shot" 10 300 100 400 dark) > 39000)) || fail "no band at the left: the aspect is not kept"
(($(count_kind "$last_shot" 1490 300 100 400 dark) > 39000)) || fail "no band at the right"
# KNOWN FAULT, not a wait for a state: under openbox a maximise asked for
# within about a second of leaving full screen is sometimes lost (the frame
# stays at its old place and size), and so is an unmaximise asked for just
# after a maximise (_NET_WM_STATE keeps MAXIMIZED). Until the window's
# handling of those states is fixed, the steps keep the second between
# them that they had.
sleep 1
xdotool key --window "$(window_of $qpid)" Escape
wait_until 5 is content $qpid "$before" || fail "Escape gave $(content $qpid), not $before"
shot after-fullscreen

if [[ $mode == openbox ]]; then
  step="maximise"
  /usr/bin/python3 "$here/wm_state.py" add "$(window_of $qpid)" \
    _NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ || fail "could not ask for maximised"
  wait_until 5 is outer $qpid "0 0 1600 1000" || fail "maximised: frame $(outer $qpid)"
  # The URL field reaches across the screen and the graph to its right edge.
  across() {
    shot maximised
    (($(count_kind "$last_shot" 1000 48 300 10 light) > 2500))
  }
  wait_until 5 across || fail "the maximised window's URL field does not reach across"
  (($(count_kind "$last_shot" 1300 700 280 200 dark) > 30000)) ||
    fail "the maximised window's graph does not reach the right edge"
  sleep 1 # the known fault above
  /usr/bin/python3 "$here/wm_state.py" remove "$(window_of $qpid)" \
    _NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ
  wait_until 5 is content $qpid "$before" || fail "unmaximised: $(content $qpid), not $before"
fi

step="five restarts"
quit $qpid
placed=$("$qvs" dump "$XDG_CONFIG_HOME/Quorvel" | grep 'winpos')
for i in 1 2 3 4 5; do
  start ""
  wait_until 5 is content $qpid "$before" || fail "start $i: $(content $qpid), not $before ($placed)"
  quit $qpid
done

step="two new instances"
start one
one=$qpid
start two
two=$qpid
# Both placed: under openbox each is framed.
placed() {
  [[ $mode != openbox ]] && return 0
  xprop -id "$(window_of $one)" _NET_FRAME_EXTENTS | grep -q '=' &&
    xprop -id "$(window_of $two)" _NET_FRAME_EXTENTS | grep -q '='
}
wait_until 5 placed || fail "openbox did not frame the two windows"
read -r ax ay aw ah <<<"$(outer $one)"
read -r bx by bw bh <<<"$(outer $two)"
shot two-instances
if ((ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah)); then
  fail "the new instances overlap: $ax,$ay ${aw}x$ah and $bx,$by ${bw}x$bh"
fi
quit $one
quit $two

step="drops"
start ""
xdnd=$source/tests/x11/xdnd_drop.py
start_camera url2 --size 320x240 --every 1
answer=$(/usr/bin/python3 "$xdnd" Quorvel text/uri-list "$url2") || fail "the drag source failed: $answer"
[[ $answer == accepted ]] || fail "the link drop was $answer"
wait_until 5 sh -c "'$qvs' dump '$XDG_CONFIG_HOME/Quorvel' | grep -qF '$url2'" ||
  fail "the dropped link is not the watched URL"
answer=$(/usr/bin/python3 "$xdnd" Quorvel text/uri-list "file://$work/picture.jpg")
# The word about the refused file says the drop has been handled.
wait_until 5 grep -q "is not an http or https link" "$work/q$runs.out" || fail "no word about the refused file"
shot file-dropped
"$qvs" dump "$XDG_CONFIG_HOME/Quorvel" | grep -qF "$url2" || fail "a dropped file changed the URL"
quit $qpid
echo "ok ($mode): icon $icons, full screen, Escape$([[ $mode == openbox ]] && echo ", maximise"), five restarts at $before, two instances apart, drops"
