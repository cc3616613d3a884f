#!/usr/bin/env bash
# The main window on a laptop-sized desktop: a 1920 x 1080 camera on a
# 1600 x 1000 screen, with openbox and without a window manager, at 1x and
# at 2x (Xft.dpi 192). The window must start inside the screen with every
# control showing, follow `xdotool windowsize`, and work from the keyboard
# alone: F10 into the menus, Tab to the threshold slider, arrows move it,
# Alt with a letter never types into the URL field, AltGr+q types its "@".
# Each mode runs on an X server of its own; the screenshots stay in
# BUILD/e2e/desktop/ (laptop-MODE/ when one mode is named).
#   desktop.sh BUILD [nowm|openbox|nowm-2x...]
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# One mode named (as the suite runs them, side by side): a folder of its own.
keep=$build/e2e/desktop
(($# == 2)) && keep=$build/e2e/laptop-$2
rm -rf "$keep" && mkdir -p "$keep"
qvs=$build/tools/qvsettings/qvsettings
step=start
mode=
fail() {
  echo "FAIL ($mode: $step): $*"
  import -window root "$keep/$mode-failed.png" 2>/dev/null
  [[ -f $work/$mode.out ]] && { echo "--- the program's output:"; tail -15 "$work/$mode.out"; }
  echo "screenshots: $keep"
  exit 1
}
. "$here/lib.sh"
trap 'stop_all; rm -rf "$work"' EXIT

sw=1600 sh=1000
# A private server of the laptop's size. -noreset: the server keeps the
# resources xrdb sets after xrdb disconnects.
start_server() {
  local numfile=$work/display-number n=
  : >"$numfile"
  Xvfb -displayfd 3 -noreset -screen 0 ${sw}x${sh}x24 -nolisten tcp 3>"$numfile" \
    >"$work/xvfb.log" 2>&1 &
  xpid=$!
  pids+=($xpid)
  for _ in $(seq 100); do
    n=$(tr -dc '0-9' <"$numfile")
    [[ -n $n ]] && break
    sleep 0.05
  done
  [[ -n $n ]] || fail "Xvfb did not start: $(tail -3 "$work/xvfb.log")"
  export DISPLAY=:$n
}
stop_server() {
  kill $xpid 2>/dev/null
  wait $xpid 2>/dev/null
}

start_camera url --size 1920x1080 --every 1 --scene-every 1000

# The program, watching the camera; the window's geometry in ox oy ow oh.
start_program() {
  "$build/app/quorvel" >"$work/$mode.out" 2>&1 &
  qpid=$!
  pids+=($qpid)
  wait_until 15 geometry Quorvel >/dev/null || fail "the main window did not appear"
  wid=$(xdotool search --onlyvisible --name '^Quorvel$' | head -1)
}
update_geometry() { read -r ox oy ow oh < <(geometry Quorvel); }
region() { echo $((ox + $1)) $((oy + $2)) $3 $4; }

# The camera's frame in the image view (the left two thirds): sky above,
# grass below.
frame_shown() {
  update_geometry
  shot "$mode-frame"
  local l=$((ow * 2 / 3 - 40))
  (($(count_kind "$last_shot" $(region 20 60 $l $((oh / 2 - 60))) sky) > 2000)) &&
    (($(count_kind "$last_shot" $(region 20 $((oh / 2)) $l $((oh / 2 - 60))) green) > 2000))
}
# Every control can be seen: the graph's grid in the right column's lower
# part, text in the status line, the progress bar at its right end, the
# URL field's text and the menu titles.
controls_shown() {
  local what=$1
  shot "$mode-$what"
  local grid status progress url menu
  grid=$(count_kind "$last_shot" $(region $((ow * 2 / 3 + 20)) $((oh * 2 / 3)) $((ow / 3 - 40)) $((oh / 4))) grid)
  status=$(count_kind "$last_shot" $(region 2 $((oh - 15 * scale)) $((60 * scale)) $((13 * scale))) ink)
  progress=$(($(count_kind "$last_shot" $(region $((ow - 70 * scale)) $((oh - 13 * scale)) $((66 * scale)) $((11 * scale))) pink) +
    $(count_kind "$last_shot" $(region $((ow - 70 * scale)) $((oh - 13 * scale)) $((66 * scale)) $((11 * scale))) blue)))
  url=$(count_kind "$last_shot" $(region 8 $((22 * scale)) $((150 * scale)) $((14 * scale))) ink)
  menu=$(count_kind "$last_shot" $(region 2 2 $((120 * scale)) $((16 * scale))) ink)
  ((grid > 100 && status > 8 && progress > 20 && url > 30 && menu > 30)) && return 0
  echo "note ($what): grid $grid, status $status, progress $progress, url $url, menu $menu"
  return 1
}
inside_screen() {
  update_geometry
  ((ox >= 0 && oy >= 0 && ox + ow <= sw && oy + oh <= sh))
}
# The red threshold row of the graph (window y), from $last_shot: the first
# red pixel in a column left of the middle of the right third.
threshold_row() {
  local x=$((ow * 2 / 3 + ow / 10))
  pixels "$last_shot" $(region $x $((oh / 3)) 1 $((oh * 2 / 3 - 20))) |
    awk -v y0=$((oh / 3)) '$1 > 200 && $2 < 60 && $3 < 60 { print y0 + NR - 1; exit }'
}
# Light pixels over the graph: its grid and bars are green on black, so they
# are the text of a slider's value shown there (and the sliders' arrows).
graph_light() {
  shot "$mode-$1"
  count_kind "$last_shot" $(region $((ow * 2 / 3)) $((oh / 3)) $((ow / 3)) $((oh * 2 / 3 - 20))) light
}

run_mode() { # MODE WM(yes|no) DPI
  mode=$1
  local wm=$2 dpi=$3
  scale=$((dpi / 96))
  step="start $mode"
  start_server
  [[ $dpi != 96 ]] && printf 'Xft.dpi:\t%s\n' "$dpi" | xrdb -nocpp -merge
  if [[ $wm == yes ]]; then
    openbox >"$work/openbox.log" 2>&1 &
    wmpid=$!
    pids+=($wmpid)
    wait_until 5 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
      fail "openbox did not start"
  fi
  export HOME=$work/home-$mode XDG_CONFIG_HOME=$work/home-$mode/config
  mkdir -p "$XDG_CONFIG_HOME"
  "$qvs" set "$XDG_CONFIG_HOME/Quorvel" url string "$url" >/dev/null || fail "qvsettings failed"
  start_program

  step="first frame"
  wait_until 20 frame_shown || fail "no camera frame in the image view"
  step="inside the screen"
  if [[ $wm == yes ]]; then
    # With the frame openbox puts around it, the window fits the screen,
    # and openbox's place for it keeps the frame on the screen.
    read -r fl fr ft fb < <(xprop -id "$wid" _NET_FRAME_EXTENTS | tr -dc '0-9 ' | awk '{ print $1, $2, $3, $4 }')
    update_geometry
    ((ow + fl + fr <= sw && oh + ft + fb <= sh)) ||
      fail "the window ${ow}x$oh with its frame ($fl $fr $ft $fb) is larger than the ${sw}x$sh screen"
    frame_inside() {
      update_geometry
      ((ox - fl >= 0 && oy - ft >= 0 && ox + ow + fr <= sw && oy + oh + fb <= sh))
    }
    wait_until 5 frame_inside ||
      fail "openbox shows the window at ($ox, $oy) ${ow}x$oh with its frame partly off the screen"
  else
    wait_until 5 inside_screen || fail "the window ($ox, $oy) ${ow}x$oh leaves the ${sw}x$sh screen"
  fi
  step="every control"
  wait_until 5 controls_shown start || fail "a control is missing at ${ow}x$oh"
  cp "$last_shot" "$keep/$mode-start.png"

  step="windowsize 1000x700"
  xdotool windowsize "$wid" 1000 700
  followed() { update_geometry; [[ "$ow $oh" == "1000 700" ]]; }
  wait_until 5 followed || fail "xdotool windowsize 1000 700 left the window at ${ow}x$oh"
  wait_until 5 frame_shown || fail "no frame after the resize"
  wait_until 5 controls_shown resized || fail "a control is missing at 1000x700"
  cp "$last_shot" "$keep/$mode-1000x700.png"

  if [[ $wm == yes ]]; then
    step="maximise"
    "$here/wmstate.py" "$wid" add MAXIMIZED_VERT MAXIMIZED_HORZ || fail "could not ask for a maximise"
    # (A maximised window's frame may lose its borders: read it again.)
    filled() {
      read -r fl fr ft fb < <(xprop -id "$wid" _NET_FRAME_EXTENTS | tr -dc '0-9 ' | awk '{ print $1, $2, $3, $4 }')
      update_geometry
      ((ow + fl + fr == sw && oh + ft + fb == sh))
    }
    wait_until 5 filled || fail "maximised, the window is ${ow}x$oh with a frame of $fl $fr $ft $fb"
    wait_until 5 frame_shown || fail "no frame when maximised"
    wait_until 5 controls_shown maximised || fail "a control is missing when maximised"
    cp "$last_shot" "$keep/$mode-maximised.png"
    "$here/wmstate.py" "$wid" remove MAXIMIZED_VERT MAXIMIZED_HORZ
    wait_until 5 followed || fail "after the maximise the window is ${ow}x$oh, not 1000x700"
  fi

  # ---- the keyboard alone ----
  step="F10"
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowactivate --sync "$wid"
  focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$wid" ]]; }
  wait_until 5 focused || fail "the window did not take the keyboard"
  xdotool key F10
  file_open() {
    shot "$mode-f10"
    (($(count_kind "$last_shot" $(region 4 $((24 * scale)) $((60 * scale)) $((40 * scale))) menu) > 600 * scale * scale))
  }
  wait_until 5 file_open || fail "F10 opened no menu"
  step="Right to History"
  xdotool key Right
  history_open() {
    shot "$mode-history"
    # A pop-up below the History title (empty: no URL was chosen in this
    # run), and the File menu's gone from below its title.
    (($(count_kind "$last_shot" $(region $((40 * scale)) $((24 * scale)) $((20 * scale)) $((8 * scale))) menu) > 100 * scale * scale)) &&
      (($(count_kind "$last_shot" $(region 4 $((40 * scale)) $((30 * scale)) $((20 * scale))) menu) < 50))
  }
  wait_until 5 history_open || fail "Right did not go on to the History menu"
  xdotool key Escape
  no_menu() {
    shot "$mode-no-menu"
    (($(count_kind "$last_shot" $(region $((40 * scale)) $((24 * scale)) $((20 * scale)) $((8 * scale))) menu) < 50))
  }
  wait_until 5 no_menu || fail "Escape left the History menu open"

  step="Tab to the threshold slider"
  shot "$mode-before-tab"
  local before_line
  before_line=$(threshold_row)
  [[ -n $before_line ]] || fail "no threshold line in the graph"
  local base tabs=0 light
  base=$(graph_light no-note)
  # A slider's value shows over the graph while it has the focus. Nothing
  # tells when a Tab to another control has been drawn, so each Tab waits
  # a while for the value before the next; only a slider shows one.
  slider_lit() {
    light=$(graph_light tab-$tabs)
    ((light > base + 40))
  }
  while :; do
    xdotool key Tab
    tabs=$((tabs + 1))
    wait_until 3 slider_lit && break
    ((tabs < 8)) || fail "eight Tabs did not reach a slider (light pixels $base, then $light)"
  done
  step="arrows move the threshold"
  xdotool key Up Up Up Up Up Up Up Up
  moved() {
    shot "$mode-threshold"
    after_line=$(threshold_row)
    [[ -n $after_line ]] && ((after_line < before_line - 5))
  }
  wait_until 5 moved || fail "Up did not raise the threshold line (row $before_line, now ${after_line:-none})"
  cp "$last_shot" "$keep/$mode-keyboard.png"

  step="Alt+letter in the URL field"
  xdotool key shift+Tab shift+Tab
  slider_dark() {
    light=$(graph_light url-focus)
    ((light < base + 20))
  }
  wait_until 5 slider_dark || fail "Shift+Tab did not leave the slider (light pixels $light)"
  shot "$mode-url-before"
  local url_before=$last_shot
  # The two Tabs after the letters come back to the threshold slider: once
  # its value shows, every key before them has been handled (the program
  # takes them in order), and Escape has closed a menu an Alt opened. Two
  # Shift+Tabs then give the field the focus again, to be seen as before.
  xdotool key alt+a alt+q alt+u alt+x alt+h Escape Tab Tab
  wait_until 5 slider_lit || fail "the Tabs after the Alt+letters did not come back to the slider"
  wait_until 5 no_menu || fail "a menu stayed open after the Alt+letters and Escape"
  xdotool key shift+Tab shift+Tab
  wait_until 5 slider_dark || fail "Shift+Tab did not leave the slider again (light pixels $light)"
  shot "$mode-url-after"
  local d
  d=$(differ "$url_before" "$last_shot" $(region 4 $((21 * scale)) $((400 * scale)) $((16 * scale))))
  [[ $d =~ ^[0-9]+$ ]] && ((d < 30)) || fail "the URL field changed after Alt+letters ($d pixels)"

  step="AltGr in the URL field"
  # A third level on Q, as a German layout has it: AltGr+q is "@". The
  # URL is typed anew with the login's "@" by AltGr; Enter watches it.
  xkbcomp -w0 "$DISPLAY" "$work/keymap.xkb" 2>/dev/null &&
    perl -0pi -e 's/key <AD01> \{[^}]*\};/key <AD01> { type= "FOUR_LEVEL_SEMIALPHABETIC", symbols[Group1]= [ q, Q, at, at ] };/' "$work/keymap.xkb" &&
    xkbcomp -w0 "$work/keymap.xkb" "$DISPLAY" 2>/dev/null || fail "could not give Q a third level"
  xdotool key ctrl+a
  xdotool type "http://u"
  xdotool keydown ISO_Level3_Shift key q keyup ISO_Level3_Shift
  xdotool type "${url#http://}"
  xdotool key Return
  local typed="http://u@${url#http://}"
  watched() { "$qvs" dump "$XDG_CONFIG_HOME/Quorvel" | grep -qF "\"$typed\""; }
  wait_until 5 watched || fail "AltGr+q did not type the @ of $typed: $("$qvs" dump "$XDG_CONFIG_HOME/Quorvel" | grep -F '"http')"

  step="quit"
  xdotool key ctrl+q
  local n=0
  while kill -0 $qpid 2>/dev/null && ((n < 50)); do sleep 0.2; n=$((n + 1)); done
  kill -0 $qpid 2>/dev/null && fail "the program did not quit"
  "$qvs" dump "$XDG_CONFIG_HOME/Quorvel" >"$work/$mode.dump" || fail "unreadable settings"
  local ref
  ref=$(setting "$work/$mode.dump" refvalue)
  awk -v v="$ref" 'BEGIN { exit !(v > 0.55) }' || fail "refvalue $ref: the keyboard did not raise it"
  [[ $(setting_numbers "$work/$mode.dump" winsize) == "1000 700" ]] ||
    fail "the size chosen is not kept: winsize $(setting "$work/$mode.dump" winsize)"
  [[ -n ${wmpid:-} ]] && { kill $wmpid 2>/dev/null; wait $wmpid 2>/dev/null; wmpid=; }
  stop_server
  echo "desktop ($mode): inside the screen, every control shown, 1000x700 followed, $tabs Tab(s) to the slider, threshold row $before_line -> $after_line"
}

wmpid=
# desktop.sh BUILD [MODE...]: all three modes unless some are named.
modes=("${@:2}")
((${#modes[@]})) || modes=(nowm openbox nowm-2x)
for m in "${modes[@]}"; do
  case $m in
  nowm) run_mode nowm no 96 ;;
  openbox) run_mode openbox yes 96 ;;
  nowm-2x) run_mode nowm-2x no 192 ;;
  *) fail "no mode $m" ;;
  esac
done
