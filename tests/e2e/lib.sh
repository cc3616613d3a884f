# Shared helpers of the end-to-end scripts: screenshots, pixel probes of a
# region, waiting for windows and files. Sourced; expects $work (a temporary
# folder) and $keep (where the screenshots of the run are kept).

shotno=0
# shot NAME: a picture of the whole screen, kept as NN-NAME.png.
shot() {
  shotno=$((shotno + 1))
  last_shot=$keep/$(printf '%02d' $shotno)-$1.png
  import -window root "$last_shot" 2>/dev/null || fail "import could not take a screenshot"
}

# rgb FILE X Y W H: the mean colour of a region, as "R G B" (0..255).
rgb() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -format \
    '%[fx:int(255*mean.r+0.5)] %[fx:int(255*mean.g+0.5)] %[fx:int(255*mean.b+0.5)]' info:
}

# pixels FILE X Y W H: one "R G B" line per pixel of a region, row by row.
pixels() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 txt:- |
    sed -n 's/^[0-9]*,[0-9]*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}

# count_kind FILE X Y W H KIND: how many pixels of the region look like KIND
# (green: grass; sky: blue sky; red: the alarm box or the threshold line;
# bar: the graph's bars; alarmbar: the bar of a column that raised an
# alarm; dark, light: near black or white; ink: text;
# menu: a menu's light grey; fire: the difference image's red to
# yellow; pink, blue: the progress bar's two colours).
count_kind() {
  pixels "$1" "$2" "$3" "$4" "$5" | awk -v k="$6" '
    { r = $1; g = $2; b = $3; hit = 0 }
    k == "green" && g > r + 30 && g > b + 30 { hit = 1 }
    k == "sky" && b > r + 50 && b > g + 25 { hit = 1 }
    k == "red" && r > 150 && g < 90 && b < 90 { hit = 1 }
    k == "fire" && r > 120 && b < 100 && r >= g { hit = 1 }
    k == "bar" && g > 200 && r < 120 && b < 120 { hit = 1 }
    k == "grid" && g > 100 && g < 160 && r < 40 && b < 40 { hit = 1 }
    k == "alarmbar" && r > 230 && g >= 50 && g < 100 && b >= 50 && b < 100 { hit = 1 }
    k == "dark" && r < 60 && g < 60 && b < 60 { hit = 1 }
    k == "ink" && r < 160 && g < 160 && b < 160 { hit = 1 }
    k == "menu" && r > 220 && r < 235 && g == r && b == r { hit = 1 }
    k == "light" && r > 200 && g > 200 && b > 200 { hit = 1 }
    k == "pink" && r > 230 && g > 130 && g < 175 && b > 130 && b < 175 { hit = 1 }
    k == "blue" && b > 230 && r > 130 && r < 175 && g > 130 && g < 175 { hit = 1 }
    k == "any" { hit = 1 }
    { n += hit }
    END { print n + 0 }'
}

# differ FILE1 FILE2 X Y W H: how many pixels of the region differ between two
# screenshots (by more than a few levels).
differ() {
  convert "$1" -crop "$5x$6+$3+$4" +repage "$work/differ-a.png" &&
    convert "$2" -crop "$5x$6+$3+$4" +repage "$work/differ-b.png" || return 1
  # compare prints the count on standard error and exits 1 when they differ.
  compare -metric AE -fuzz 6% "$work/differ-a.png" "$work/differ-b.png" null: 2>&1 |
    awk '{ print int($1) }'
}

# image_info FILE: "FORMAT WxH" of an image file, read from its bytes (a name
# like cam_…[1].jpg would otherwise be read as a frame number).
image_info() {
  identify -format '%m %wx%h' - <"$1" 2>/dev/null
}

# wait_until SECONDS COMMAND...: polls COMMAND every 0.2 s; false on timeout.
wait_until() {
  local until=$((SECONDS + $1))
  shift
  while ((SECONDS <= until)); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

# geometry NAME: "X Y W H" of the visible window whose title is exactly NAME.
geometry() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
  [[ -n $id ]] || return 1
  # The content's place on the screen (under a window manager xdotool's
  # answer is the place inside the frame).
  xwininfo -id "$id" |
    awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2}
             /^ *Width/{w=$2} /^ *Height/{h=$2} END{print x + 0, y + 0, w + 0, h + 0}'
}

# start_camera VAR ARGS...: starts a democam and sets VAR to its URL.
start_camera() {
  local var=$1 out
  shift
  out=$(mktemp "$work/cam-XXXX.out")
  "$build/tools/democam/democam" --port 0 "$@" >"$out" 2>&1 &
  pids+=($!)
  local found=
  for _ in $(seq 50); do
    found=$(sed -n 's/^democam: serving \([^ ]*\).*/\1/p' "$out")
    [[ -n $found ]] && break
    sleep 0.1
  done
  [[ -n $found ]] || fail "the demo camera did not start: $(cat "$out")"
  printf -v "$var" "%s" "$found"
}

# Another Quorvel already on the display would take our input and confuse
# every probe: say so plainly instead.
require_empty_display() {
  [[ -n "${DISPLAY:-}" ]] || fail "no DISPLAY (run under scripts/with-xvfb)"
  ! xdotool search --onlyvisible --name '^Quorvel' >/dev/null 2>&1 ||
    fail "display $DISPLAY already shows a Quorvel window; the test needs a display of its own"
}

pids=()
stop_all() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
}

# setting DUMP NAME: what a `qvsettings dump` shows inside TYPE(...) for the
# top-level setting NAME (strings without their quotes).
setting() {
  local name
  name=$(printf '%s' "$2" | sed 's/[][\.*^$/]/\\&/g')
  sed -n "s/^    $name\[0\] = [A-Za-z0-9]*(\(.*\))\$/\1/p" "$1" | head -1 | sed 's/^"\(.*\)"$/\1/'
}
# setting_numbers DUMP NAME: the numbers of a point or rectangle setting,
# whole, separated by blanks ("10 40").
setting_numbers() {
  setting "$1" "$2" | grep -oE '[-]?[0-9]+(\.[0-9]+)?' | awk '{ printf "%s%d", (NR > 1 ? " " : ""), $1 } END { print "" }'
}
