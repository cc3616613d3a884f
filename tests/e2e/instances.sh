#!/usr/bin/env bash
# Two named instances side by side, each watching its own demo camera with
# its own settings file and its own folder for alarm frames. The cameras
# serve different sizes, so a saved frame tells which camera it came from.
# Screenshots of the run stay in BUILD/e2e/instances/.
#   instances.sh BUILD
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
keep=$build/e2e/instances
rm -rf "$keep" && mkdir -p "$keep"
qvs=$build/tools/qvsettings/qvsettings
step=start
fail() {
  echo "FAIL ($step): $*"
  import -window root "$keep/failed.png" 2>/dev/null
  for n in garden street; do
    [[ -f $work/$n.out ]] && { echo "--- $n's output:"; tail -10 "$work/$n.out"; }
  done
  echo "screenshots: $keep"
  exit 1
}
. "$here/lib.sh"
trap 'stop_all; rm -rf "$work"' EXIT
require_empty_display
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config
mkdir -p "$XDG_CONFIG_HOME"

start_camera garden_url --size 320x240 --every 0.5 --log "$work/garden-cam.log"
start_camera street_url --size 240x180 --every 0.5 --log "$work/street-cam.log"
declare -A url=([garden]=$garden_url [street]=$street_url)
declare -A size=([garden]=320x240 [street]=240x180)
declare -A pos=([garden]="10 40" [street]="10 420")

step="settings"
for n in garden street; do
  f=$XDG_CONFIG_HOME/Quorvel-$n
  mkdir -p "$work/frames-$n"
  # A threshold this low makes every new frame an alarm.
  "$qvs" set "$f" url string "${url[$n]}" &&
    "$qvs" set "$f" updatetime int64 500000 &&
    "$qvs" set "$f" refvalue float 0.001 &&
    "$qvs" set "$f" save:enable bool true &&
    "$qvs" set "$f" save:savepath string "$work/frames-$n" &&
    "$qvs" set "$f" winpos point ${pos[$n]} || fail "qvsettings set failed for $n"
done

step="start both"
declare -A qpid
for n in garden street; do
  "$build/app/quorvel" $n >"$work/$n.out" 2>&1 &
  qpid[$n]=$!
  pids+=($!)
done
for n in garden street; do
  wait_until 10 geometry "Quorvel - $n" >/dev/null || fail "no window titled 'Quorvel - $n'"
  read -r x y w h < <(geometry "Quorvel - $n")
  [[ "$x $y" == "${pos[$n]}" ]] || fail "$n's window is at ($x, $y), not (${pos[$n]})"
done

step="frames"
# Both show their camera's picture: sky at the top of each image view, grass
# at its bottom (the view starts 6, 52 inside the window).
both_shown() {
  shot both
  local n x y w h
  for n in garden street; do
    read -r x y w h < <(geometry "Quorvel - $n")
    ih=${size[$n]#*x}
    (($(count_kind "$last_shot" $((x + 16)) $((y + 57)) 60 15 sky) > 700)) || return 1
    (($(count_kind "$last_shot" $((x + 16)) $((y + 52 + ih - 20)) 60 15 green) > 700)) || return 1
  done
}
wait_until 10 both_shown || fail "the two windows do not both show a frame"
wait_until 15 bash -c 'for d; do (($(ls "$d" | wc -l) >= 5)) || exit 1; done' _ \
  "$work/frames-garden" "$work/frames-street" || fail "alarm frames did not appear in both folders"
shot running

step="SIGTERM"
for n in garden street; do kill -TERM ${qpid[$n]}; done
for n in garden street; do
  k=0
  while kill -0 ${qpid[$n]} 2>/dev/null && ((k < 50)); do sleep 0.2; k=$((k + 1)); done
  kill -0 ${qpid[$n]} 2>/dev/null && fail "$n did not quit on SIGTERM"
  wait ${qpid[$n]} || fail "$n quit with status $?"
  grep -q '^Requesting thread quit...ok$' "$work/$n.out" || fail "$n did not quit cleanly"
done

step="each its own"
[[ ! -e $XDG_CONFIG_HOME/Quorvel ]] || fail "a default instance's settings file appeared"
for n in garden street; do
  "$qvs" dump "$XDG_CONFIG_HOME/Quorvel-$n" >"$work/$n.dump" || fail "$n's settings are not readable"
  cp "$work/$n.dump" "$keep/settings-$n.txt"
  [[ $(setting "$work/$n.dump" url) == "${url[$n]}" ]] ||
    fail "$n's file holds $(setting "$work/$n.dump" url), not ${url[$n]}"
  [[ $(setting_numbers "$work/$n.dump" winpos) == "${pos[$n]}" ]] || fail "$n's winpos changed"
  requests=$(grep -c 'GET /cam.jpg' "$work/$n-cam.log")
  ((requests >= 5)) || fail "$n's camera got $requests requests"
  count=0
  for f in "$work/frames-$n"/*; do
    [[ $(basename "$f") =~ ^cam_[0-9]{6}-[0-9]{6}(\[[0-9]+\])?\.jpg$ ]] || fail "odd file in $n's folder: $f"
    got=$(image_info "$f")
    [[ $got == "JPEG ${size[$n]}" ]] || fail "$n's folder has a $got frame (its camera serves ${size[$n]}): $f"
    count=$((count + 1))
  done
  echo "instances: $n saved $count frames of its own camera (${size[$n]}), $requests requests"
done
