#!/usr/bin/env bash
# One person's session with the real program on the test X server, driven
# only through X input (xdotool) and checked only through what can be seen
# from outside: screenshots, the settings file, the saved frames and what
# the alarm command wrote. Then a second start restores what the first
# one kept. The screenshots of the run stay in BUILD/e2e/scenario/.
#   scenario.sh BUILD
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
keep=$build/e2e/scenario
rm -rf "$keep" && mkdir -p "$keep"
qvs=$build/tools/qvsettings/qvsettings
step=start
fail() {
  echo "FAIL ($step): $*"
  import -window root "$keep/failed.png" 2>/dev/null
  [[ -f $work/q1.out ]] && { echo "--- first run's output:"; tail -15 "$work/q1.out"; }
  [[ -f $work/q2.out ]] && { echo "--- second run's output:"; tail -15 "$work/q2.out"; }
  echo "screenshots: $keep"
  exit 1
}
. "$here/lib.sh"
trap 'stop_all; rm -rf "$work"' EXIT
require_empty_display
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config
mkdir -p "$HOME"
conf=$XDG_CONFIG_HOME/Quorvel
# A folder with a space and a quote: the command must get the path whole.
frames="$work/Tom's frames"
mkdir -p "$frames"
alarmlog=$work/alarm.log
command="echo {FILE} >> $alarmlog"

# A new frame every second; every fifth one has a big red box in the middle.
start_camera url --size 320x240 --every 1 --scene-every 5 --log "$work/cam.log"

# Where things are, relative to the main window's top-left corner.
url_field=(90 35)        # a point inside the URL field
img=(6 52 320 240)       # the image view
delta=(338 52 160 120)   # the difference image
graph=(344 184 148 108)  # the graph between the sliders
ref_slider_x=341         # the threshold slider (the left one)
status=(0 298 300 14)    # the status line's text
progress=(437 302 62 6)  # the progress bar
refresh_field=(453 35)   # the "Refresh:" pop-up field
# The selection, in image coordinates: sky only, inside the red box, below
# the sun's path, so only the box's coming and going raises the alarm.
sel=(90 96 230 140)

start_program() { # LOGNAME
  "$build/app/quorvel" >"$work/$1" 2>&1 &
  qpid=$!
  pids+=($qpid)
  wait_until 10 geometry Quorvel >/dev/null || fail "the main window did not appear"
  read -r ox oy ow oh < <(geometry Quorvel)
}
at() { echo $((ox + $1)) $((oy + $2)); }
# A click on the status line (which does nothing else) gives the main window
# the keyboard, as a window manager would. There is none on the test server,
# and when a pop-up menu or the dialog closes, X leaves the focus nowhere;
# so set it as a click-to-focus window manager does.
focus_main() {
  xdotool mousemove $(at 150 305) click 1
  local id
  id=$(xdotool search --onlyvisible --name '^Quorvel$' | head -1)
  if [[ $(xdotool getwindowfocus 2>/dev/null) != "$id" ]]; then
    ((focus_notes++)) || echo "note: the main window did not have the keyboard after a click ($step); focusing it"
    xdotool windowfocus --sync "$id"
  fi
  has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$id" ]]; }
  wait_until 5 has_focus || fail "the main window does not take the keyboard"
}
focus_notes=0
region() { echo $((ox + $1)) $((oy + $2)) $3 $4; }
quit_program() {
  local n=0
  while kill -0 $qpid 2>/dev/null && ((n < 50)); do sleep 0.2; n=$((n + 1)); done
  kill -0 $qpid 2>/dev/null && fail "the program did not quit"
  wait $qpid || fail "the program quit with status $?"
}

# The image view shows a camera frame: sky at the top, grass at the bottom.
frame_shown() {
  shot frame
  local top bottom
  top=$(count_kind "$last_shot" $(region $((img[0] + 10)) $((img[1] + 5)) 60 20) sky)
  bottom=$(count_kind "$last_shot" $(region $((img[0] + 10)) $((img[1] + 215)) 60 20) green)
  ((top > 1000 && bottom > 1000))
}
# The row of the red threshold line in the graph (screen y), from $last_shot.
threshold_row() {
  pixels "$last_shot" $(region $((graph[0] + 40)) ${graph[1]} 1 ${graph[3]}) |
    awk -v y0=$((oy + graph[1])) '$1 > 200 && $2 < 60 && $3 < 60 { print y0 + NR - 1; exit }'
}

# ---------------------------------------------------------------------------
step="first start"
start_program q1.out
((ox == 10 && oy == 40)) || fail "the main window is at ($ox, $oy), not (10, 40)"
shot started

step="type the URL"
xdotool mousemove $(at ${url_field[@]}) click 1
xdotool key ctrl+a
xdotool type --delay 20 "$url"
xdotool key Return
# (The worker may first wait for the default camera's name lookup.)
wait_until 20 frame_shown || fail "no camera frame in the image view"
grep -q 'GET /cam.jpg' "$work/cam.log" || fail "the camera got no request"
shot url-entered
# The first frame of a camera is the reference, not compared with black:
# the difference image stays dark (it lights up at the alarm below).
fire=$(count_kind "$last_shot" $(region ${delta[@]}) fire)
((fire < 100)) || fail "the first frame was compared with something ($fire fire pixels)"

step="drag a selection"
read -r x0 y0 < <(at $((img[0] + sel[0])) $((img[1] + sel[1])))
read -r x1 y1 < <(at $((img[0] + sel[2])) $((img[1] + sel[3])))
xdotool mousemove $x0 $y0 mousedown 1
for f in 1 2 3 4; do
  xdotool mousemove $((x0 + (x1 - x0) * f / 4)) $((y0 + (y1 - y0) * f / 4))
  sleep 0.05
done
xdotool mouseup 1
# The selection's dotted border: black and white pixels along its top edge.
border_shown() {
  shot selection
  dark=$(count_kind "$last_shot" $((x0 + 5)) $y0 $((x1 - x0 - 10)) 1 dark)
  light=$(count_kind "$last_shot" $((x0 + 5)) $y0 $((x1 - x0 - 10)) 1 light)
  ((dark > 20 && light > 20))
}
wait_until 5 border_shown || fail "no dotted selection border at y=$y0 ($dark dark, $light light)"

step="raise the threshold"
shot threshold-before
before=$(threshold_row)
[[ -n $before ]] || fail "no threshold line in the graph"
read -r sx sy < <(at $ref_slider_x $((graph[1] + 45)))
xdotool mousemove $sx $sy click 1
line_moved() {
  shot threshold
  after=$(threshold_row)
  [[ -n $after ]] && ((after < before - 5))
}
wait_until 5 line_moved ||
  fail "the threshold line did not move up (row $before before, ${after:-none} after)"

step="pick 1/2 second"
# The "Refresh:" pop-up is open: menu grey below the field, where the
# difference image and the graph are otherwise (one row may be highlighted).
refresh_open() {
  shot refresh-menu
  (($(count_kind "$last_shot" $(region $((refresh_field[0] - 45)) 50 100 200) menu) > 8000))
}
pick_refresh() { # INDEX of the item in the pop-up
  xdotool mousemove $(at ${refresh_field[@]}) click 1
  wait_until 10 refresh_open || fail "the Refresh menu does not open"
  xdotool mousemove $(at $((refresh_field[0] + 10)) $((56 + 20 * $1))) click 1
  refresh_closed() { ! refresh_open; }
  wait_until 5 refresh_closed || fail "the Refresh menu stayed open after the choice"
}
pick_refresh 1

step="settings dialog"
focus_main
xdotool key ctrl+s
wait_until 5 geometry "Quorvel settings" >/dev/null || fail "Ctrl+S opened no settings dialog"
read -r cx cy cw ch < <(geometry "Quorvel settings")
shot settings-open
xdotool mousemove $((cx + 18)) $((cy + 115)) click 1 # Save frame
xdotool mousemove $((cx + 18)) $((cy + 147)) click 1 # Run file
# (No pause between clicks and typing: the dialog takes its input in order.)
xdotool mousemove $((cx + 205)) $((cy + 115)) click 1 key ctrl+a
xdotool type --delay 10 "$frames"
xdotool mousemove $((cx + 205)) $((cy + 147)) click 1 key ctrl+a
xdotool type --delay 10 "$command"
shot settings-filled
xdotool key Return # Save is the default button
saved_at=$SECONDS
wait_until 5 bash -c '! xdotool search --onlyvisible --name "^Quorvel settings\$" >/dev/null' ||
  fail "the settings dialog did not close on Enter"

step="alarm"
wait_until 20 bash -c 'ls "$1"/cam_*.jpg >/dev/null 2>&1 && [[ -s $2 ]]' _ "$frames" "$alarmlog" ||
  fail "no saved frame or no alarm command output within 20 s"
# The box as a person sees it: red in the middle of the image, and the
# difference image lit up in the same place (it is half the size).
box_seen() {
  shot alarm
  (($(count_kind "$last_shot" $(region $((img[0] + 120)) $((img[1] + 80)) 80 60) red) > 4000)) &&
    (($(count_kind "$last_shot" $(region $((delta[0] + 60)) $((delta[1] + 40)) 40 30) fire) > 1000))
}
wait_until 12 box_seen || fail "never saw the red box in the image and the difference image"
# And gone again: a second alarm, a second frame saved.
two_saved() { saved=("$frames"/cam_*.jpg); ((${#saved[@]} >= 2)); }
wait_until 10 two_saved || fail "the box going away saved no second frame"
saved=("$frames"/cam_*.jpg)
for f in "${saved[@]}"; do
  [[ $(basename "$f") =~ ^cam_[0-9]{6}-[0-9]{6}(\[[0-9]+\])?\.jpg$ ]] ||
    fail "saved frame has an odd name: $f"
  [[ $(image_info "$f") == "JPEG 320x240" ]] ||
    fail "saved frame is not the camera's JPEG: $f"
  grep -qxF "$f" "$alarmlog" || fail "the alarm log does not name $f"
done
# The frame saved is the one that raised the alarm: one shows the box.
boxed=0
for f in "${saved[@]}"; do
  (($(count_kind "jpg:-" 120 80 80 60 red <"$f") > 4000)) && boxed=$((boxed + 1))
done
((boxed >= 1)) || fail "none of the saved frames shows the red box"
while read -r line; do
  [[ -f $line ]] || fail "the alarm log names a file that is not there: $line"
done <"$alarmlog"
# Only the box raises the alarm, as it comes and as it goes: two frames for
# every fifth one the camera made, not one for every frame.
frames_seen=$(grep -c 'GET /cam.jpg' "$work/cam.log")
most=$((2 * ((SECONDS - saved_at) / 5 + 1)))
((${#saved[@]} <= most)) || fail "${#saved[@]} frames saved in $((SECONDS - saved_at)) s; at most $most expected"
# The graph: a bar above the threshold line, and low bars below it (once
# enough ordinary frames have come).
# A bar that raised an alarm is drawn in the alarm's red.
above=$(region ${graph[0]} ${graph[1]} ${graph[2]} $((after - oy - graph[1])))
bars_shown() {
  shot graph
  tall=$(($(count_kind "$last_shot" $above bar) + $(count_kind "$last_shot" $above alarmbar)))
  low=$(count_kind "$last_shot" $(region ${graph[0]} $((graph[1] + graph[3] - 6)) ${graph[2]} 6) bar)
  ((tall > 0 && low > 20))
}
wait_until 10 bars_shown || true
((tall > 0)) || fail "no bar reaches above the threshold line"
((low > 20)) || fail "no low bars in the graph"
# The status line has text; the progress bar counts down.
ink=$(count_kind "$last_shot" $(region ${status[@]}) ink)
((ink > 10)) || fail "the status line is empty"
# (It is empty for a moment between two fetches: look again then.)
progress_shown() {
  (($(count_kind "$last_shot" $(region ${progress[@]}) pink) +
    $(count_kind "$last_shot" $(region ${progress[@]}) blue) > 0)) && return 0
  shot progress
  return 1
}
wait_until 3 progress_shown || fail "the progress bar is empty"

step="zoom"
focus_main
shot unzoomed
# Zoomed into the sky-only selection, the bottom of the view has no grass.
read -r bx by bw bh < <(region $((img[0] + 10)) $((img[1] + 200)) 300 30)
green=$(count_kind "$last_shot" $bx $by $bw $bh green)
((green > 8000)) || fail "the unzoomed view shows no grass ($green)"
grass() { # none|much SHOT-NAME: how much grass the bottom of the view shows
  shot $2
  green=$(count_kind "$last_shot" $bx $by $bw $bh green)
  if [[ $1 == none ]]; then ((green < 100)); else ((green > 8000)); fi
}
xdotool key ctrl+z
wait_until 5 grass none zoomed || fail "Ctrl+Z did not zoom into the selection ($green grass pixels)"
xdotool key ctrl+z
wait_until 5 grass much zoomed-out || fail "Ctrl+Z again did not zoom out ($green grass pixels)"

step="full screen"
xdotool key ctrl+f
whole_screen() { [[ "$(geometry Quorvel)" == "0 0 1280 800" ]]; }
wait_until 5 whole_screen || fail "the full screen window is $(geometry Quorvel)"
# The frame over the whole screen with its aspect kept: a 4:3 frame on the
# 16:10 screen is 1067 pixels wide from column 106, sky at its top, grass at
# its bottom, black bars left and right.
full_frame() {
  shot fullscreen
  (($(count_kind "$last_shot" 140 20 200 100 sky) > 15000)) &&
    (($(count_kind "$last_shot" 140 680 200 100 green) > 15000)) &&
    (($(count_kind "$last_shot" 10 300 80 200 dark) > 15000)) &&
    (($(count_kind "$last_shot" 1190 300 80 200 dark) > 15000))
}
wait_until 5 full_frame || fail "the frame does not fill the screen"
xdotool key ctrl+f
back() { [[ "$(geometry Quorvel)" == "$ox $oy $ow $oh" ]]; }
wait_until 5 back || fail "after full screen the window is $(geometry Quorvel), not $ox $oy $ow $oh"
wait_until 5 frame_shown || fail "no frame in the image view after full screen"

step="pick 1 second"
pick_refresh 2
wait_until 5 frame_shown || fail "no frame in the image view after the Refresh menu"
first_look=$last_shot

step="quit"
focus_main
xdotool key ctrl+q
quit_program
grep -q '^Requesting thread quit...ok$' "$work/q1.out" || fail "no clean quit"
"$qvs" dump "$conf" >"$work/dump1" || fail "the settings file is not readable"
cp "$work/dump1" "$keep/settings-first.txt"
expect() { # NAME VALUE
  [[ "$(setting "$work/dump1" "$1")" == "$2" ]] ||
    fail "settings: want $1 '$2', file has: $(grep -F "    $1[0] = " "$work/dump1")"
}
expect url "$url"
expect updatetime 1000000
expect save:enable true
expect save:savepath "$frames"
expect runfile:enable true
expect runfile:filename "$command"
[[ $(setting_numbers "$work/dump1" winpos) == "10 40" ]] || fail "winpos is $(setting "$work/dump1" winpos)"
grep -qF "        url_history[0] = string(\"$url\")" "$work/dump1" || fail "the history lacks $url"
read -r l t r b < <(setting_numbers "$work/dump1" selectrect)
((l >= sel[0] - 2 && l <= sel[0] + 2 && t >= sel[1] - 2 && t <= sel[1] + 2 &&
  r >= sel[2] - 2 && r <= sel[2] + 2 && b >= sel[3] - 2 && b <= sel[3] + 2)) ||
  fail "selectrect is $l $t $r $b, the drag was ${sel[*]}"
refvalue=$(setting "$work/dump1" refvalue)
awk -v v="$refvalue" 'BEGIN { exit !(v > 0.52 && v < 0.7) }' || fail "refvalue $refvalue not raised"

step="second start"
logged=$(wc -l <"$alarmlog")
start_program q2.out
# The frame, and the selection as it was dragged.
restored() {
  frame_shown && (($(count_kind "$last_shot" $((x0 + 5)) $y0 $((x1 - x0 - 10)) 1 dark) > 20))
}
wait_until 10 restored || fail "the second start shows no frame with the selection"
# The URL field and the "Refresh:" field look as they did when the first
# run quit (the text inside the field; its focus border may differ).
read -r ux uy < <(at 8 29)
d=$(differ "$first_look" "$last_shot" $ux $uy 320 12)
[[ $d =~ ^[0-9]+$ ]] && ((d < 20)) || fail "the URL field differs from the first run's ($d pixels)"
read -r rx ry < <(at 340 27)
d=$(differ "$first_look" "$last_shot" $rx $ry 160 16)
[[ $d =~ ^[0-9]+$ ]] && ((d < 20)) || fail "the Refresh field differs from the first run's ($d pixels)"
# The selection is back where it was dragged.
dark=$(count_kind "$last_shot" $((x0 + 5)) $y0 $((x1 - x0 - 10)) 1 dark)
((dark > 20)) || fail "the selection was not restored"
# The alarm actions came back too: the first frame (compared with black)
# is saved and logged.
wait_until 10 bash -c '(($(wc -l <"$1") > $2))' _ "$alarmlog" $logged ||
  fail "the second run saved no frame"
# The History menu lists the URL: an item as wide as the URL, with text.
xdotool mousemove $(at 66 9) click 1
history_open() {
  shot history
  (($(count_kind "$last_shot" $(region 120 24 120 12) menu) > 800)) &&
    (($(count_kind "$last_shot" $(region 40 24 200 12) ink) > 30))
}
wait_until 10 history_open || fail "the History menu does not list the URL"
xdotool key Escape
kill -TERM $qpid
quit_program
"$qvs" dump "$conf" >"$work/dump2" || fail "the settings file is not readable after the second run"
diff "$work/dump1" "$work/dump2" >"$work/dumpdiff" ||
  fail "the second run changed the settings: $(cat "$work/dumpdiff")"

echo "scenario: ${#saved[@]} frames saved and logged, $frames_seen requests, settings kept across a restart"
