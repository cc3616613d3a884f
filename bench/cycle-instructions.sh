#!/usr/bin/env bash
# The whole cycle counted in instructions (valgrind's callgrind), which a
# busy machine does not change the way it changes CPU time: the program at
# "no delay" against the demo camera on the headless display, beside
# decoding the same camera's JPEGs alone, at each size. Counting starts
# after a warm-up and stops after the measured frames, so start-up is left
# out; the fetcher's thread (fetch, decode, compare) and the window's
# thread (drawing) are shown apart. Instructions are not time: a cache miss
# costs nothing here, so memory-bound parts (the comparison's reference,
# reading a frame to scale it) weigh more in bench/cycle.sh.
#   bench/cycle-instructions.sh BUILD
#   CYCLE_FRAMES=N   frames counted per size (default 30)
#   CYCLE_SIZES="WxH ..." (default 1280x720 1920x1080 3840x2160)
set -u
build=${1:-build}
quorvel=$build/app/quorvel
cam=$build/tools/democam/democam
qvs=$build/tools/qvsettings/qvsettings
dec=$build/bench/cycle/cycle_decode_only
frames=${CYCLE_FRAMES:-30}
warm=5
read -r -a sizes <<<"${CYCLE_SIZES:-1280x720 1920x1080 3840x2160}"
for f in "$quorvel" "$cam" "$qvs" "$dec"; do
  if [[ ! -x $f ]]; then
    echo "cycle-instructions: $f is not built; skipped"
    exit 0
  fi
done
# The bench's own set-up, as bench/cycle.sh does for motion.
command -v callgrind_control >/dev/null ||
  apt-get -o DPkg::Lock::Timeout=600 install -y valgrind >/dev/null 2>&1 || true
if ! command -v valgrind >/dev/null || ! command -v callgrind_control >/dev/null; then
  echo "cycle-instructions: valgrind could not be installed; skipped"
  exit 0
fi
export QV_DISPLAY=headless
work=$(mktemp -d /tmp/qv-cycle-ir-XXXXXX)
campid=
qpid=
cleanup() {
  [[ -n $qpid ]] && kill -KILL "$qpid" 2>/dev/null
  [[ -n $campid ]] && kill "$campid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
die() {
  echo "cycle-instructions: $*"
  exit 1
}
requests() { grep -c '^GET ' "$work/cam.log" 2>/dev/null || true; }
wait_requests() {
  local n=$1 start=$SECONDS
  while (($(requests) < n)); do
    kill -0 "$qpid" 2>/dev/null || return 1
    ((SECONDS - start > 600)) && return 1
    sleep 0.05
  done
}
# The instructions in the dump files of one run: "total fetcher window".
# Each thread has its own file; a thread is known by the functions in it.
split() {
  local f n total=0 fetcher=0 window=0
  for f in "$1".*; do
    [[ -f $f ]] || continue
    n=$(sed -n 's/^summary: //p' "$f" | head -1)
    [[ -n $n ]] || continue
    total=$((total + n))
    if grep -q 'FrameWatcher::ImageFetcherThread' "$f"; then
      fetcher=$((fetcher + n))
    elif grep -q 'QVWin::DispatchMessage' "$f"; then
      window=$((window + n))
    fi
  done
  echo "$total $fetcher $window"
}

printf '%-10s %14s %14s %7s %22s\n' size "program Ir/fr" "decode Ir/fr" ratio "fetcher + window + rest"
for size in "${sizes[@]}"; do
  # Decoding alone: only libjpeg's decoding calls are counted, not the
  # camera's encoding of the frames before them. Fewer frames suffice.
  dn=$((frames < 10 ? frames : 10))
  valgrind --tool=callgrind --callgrind-out-file="$work/dec.out" \
    --toggle-collect='jpeg_CreateDecompress' --toggle-collect='jpeg_read_*' \
    --toggle-collect='jpeg_start_decompress' --toggle-collect='jpeg_finish_decompress' \
    --toggle-collect='jpeg_destroy_decompress' \
    "$dec" --size "$size" --frames "$dn" --passes 1 \
    >"$work/dec.txt" 2>"$work/dec.err" || die "cycle_decode_only failed at $size"
  d=$(sed -n 's/^summary: //p' "$work/dec.out")
  [[ -n $d ]] || die "no count from the decode run"

  : >"$work/cam.log"
  "$cam" --port 0 --size "$size" --every 0 --log "$work/cam.log" >"$work/cam.out" 2>&1 &
  campid=$!
  url=
  for _ in $(seq 50); do
    url=$(sed -n 's/^democam: serving \([^ ]*\).*/\1/p' "$work/cam.out")
    [[ -n $url ]] && break
    sleep 0.1
  done
  [[ -n $url ]] || die "the demo camera did not start"
  home=$work/home
  rm -rf "$home" "$work"/prog.out*
  mkdir -p "$home/.config"
  "$qvs" set "$home/.config/Quorvel" url string "$url" &&
    "$qvs" set "$home/.config/Quorvel" updatetime int64 0 || die "qvsettings failed"
  HOME=$home XDG_CONFIG_HOME=$home/.config valgrind --tool=callgrind --separate-threads=yes \
    --callgrind-out-file="$work/prog.out" --dump-line=no "$quorvel" >"$work/out" 2>"$work/err" &
  qpid=$!
  wait_requests $warm || die "$size: no frames reached the program"
  callgrind_control -z "$qpid" >/dev/null 2>&1
  c1=$(requests)
  wait_requests $((c1 + frames)) || die "$size: stalled"
  callgrind_control -d "$qpid" >/dev/null 2>&1
  c2=$(requests)
  kill -KILL "$qpid" 2>/dev/null
  wait "$qpid" 2>/dev/null
  qpid=
  kill "$campid" 2>/dev/null
  wait "$campid" 2>/dev/null
  campid=
  # The dump made on request is numbered 1 (the program is killed before
  # its own final dump).
  read -r total fetcher window < <(split "$work/prog.out")
  ((total > 0)) || die "$size: no dump from the program"
  awk -v s="$size" -v t="$total" -v f="$fetcher" -v w="$window" -v d="$d" -v n="$dn" \
    -v c=$((c2 - c1)) \
    'BEGIN { p = t / c; printf "%-10s %14.1fM %13.1fM %7.2f %8.1fM + %.1fM + %.1fM\n", s,
             p / 1e6, d / n / 1e6, p / (d / n), f / c / 1e6, w / c / 1e6, (t - f - w) / c / 1e6 }'
done
echo "(Ir/fr: instructions per frame, millions; frames are the camera's requests while counting;"
echo " rest: the display thread and the others)"
