#!/usr/bin/env bash
# The whole cycle of the real program: quorvel at "no delay" against the demo
# camera serving a new JPEG for every request, at 1280x720, 1920x1080 and
# 3840x2160, in one run beside decoding the same JPEGs alone and beside
# Debian's motion daemon watching the same camera (netcam mjpeg://).
# Figures: the program's CPU time per frame next to decoding the same JPEGs
# alone with libjpeg-turbo (the ratio), next to motion's CPU per frame,
# frames per second, page faults per frame, peak memory against the frames'
# sizes, and the CPU the program uses while it waits out a 5-minute
# interval (goal under 0.5 % of a core). CPU time is the run time of the
# program's threads (/proc/PID/task/*/schedstat), split into the fetcher, the
# window's thread and the rest. Headless display, over plain HTTP and over
# HTTPS (the demo camera with a certificate made here, trusted through
# SSL_CERT_FILE; the ratio of the two is printed); then at 1280x720 on a
# private Xvfb with the sdl back end, as it starts (straight into the
# window's surface) and through SDL's software renderer, for comparison.
#   bench/cycle.sh BUILD            (make bench runs it)
#   CYCLE_FRAMES=N   frames measured per size (default 200, after 10 of warm-up)
#   CYCLE_IDLE=S     seconds of the idle measurement (default 25)
#   CYCLE_SDL=0      leave out the sdl rows
#   CYCLE_MOTION=0   leave out the motion rows (they need the motion package,
#                    which the bench's set-up installs; make test does not)
#   CYCLE_SIZES="WxH ..." the sizes (default 1280x720 1920x1080 3840x2160)
set -u
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
quorvel=$build/app/quorvel
cam=$build/tools/democam/democam
qvs=$build/tools/qvsettings/qvsettings
dec=$build/bench/cycle/cycle_decode_only
frames=${CYCLE_FRAMES:-200}
warm=10
idle=${CYCLE_IDLE:-25}
read -r -a sizes <<<"${CYCLE_SIZES:-1280x720 1920x1080 3840x2160}"
# 4K frames take the camera long to encode: fewer of them.
frames_for() {
  local w=${1%x*}
  if ((w > 2000)); then echo $((frames / 4 > 20 ? frames / 4 : 20)); else echo "$frames"; fi
}

for f in "$quorvel" "$cam" "$qvs" "$dec"; do
  if [[ ! -x $f ]]; then
    echo "cycle: $f is not built; skipped"
    exit 0
  fi
done

tck=$(getconf CLK_TCK)
work=$(mktemp -d /tmp/qv-cycle-XXXXXX)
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
  echo "cycle: $*"
  for f in "$work"/out "$work"/err; do
    [[ -s $f ]] && { echo "--- $f"; tail -15 "$f"; }
  done
  exit 1
}

# utime + stime of the whole process (every thread, living or ended), in ticks.
ticks() {
  local s
  s=$(<"/proc/$1/stat") || return 1
  s=${s##*) }
  set -- $s
  echo $((${12} + ${13}))
}
# Nanoseconds on a CPU, summed over the living threads: finer than ticks.
# The program keeps its threads while it runs, so this is its whole CPU time;
# the ticks are kept beside it as a check.
runtime_ns() {
  local t sum=0 s
  for t in /proc/"$1"/task/*/schedstat; do
    read -r s _ <"$t" 2>/dev/null && sum=$((sum + s))
  done
  echo $sum
}
# One pass over the threads: "total fetcher window" run time in ns, so the
# parts add up to the whole.
thread_split() {
  local t s name total=0 fetcher=0 window=0
  for t in /proc/"$1"/task/*; do
    read -r name <"$t/comm" 2>/dev/null || continue
    read -r s _ <"$t/schedstat" 2>/dev/null || continue
    total=$((total + s))
    case $name in
    "Bitmap fetcher") fetcher=$((fetcher + s)) ;;
    Quorvel) window=$((window + s)) ;;
    esac
  done
  echo "$total $fetcher $window"
}
now() { date +%s%N; }
requests() { grep -c '^GET ' "$1" 2>/dev/null || true; }
hwm() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$1/status"; }
# Minor and major page faults of the whole process.
faults() {
  local s
  s=$(<"/proc/$1/stat") || return 1
  s=${s##*) }
  set -- $s
  echo $((${8} + ${10}))
}

# Waits until the camera's log holds N requests; false on a time-out or when
# the program has ended.
wait_requests() {
  local log=$1 n=$2 limit=$3 start
  start=$(now)
  while (($(requests "$log") < n)); do
    kill -0 "$qpid" 2>/dev/null || return 1
    (($(now) - start > limit * 1000000000)) && return 1
    sleep 0.01
  done
}

# A certificate for 127.0.0.1, for the https rows (left out without openssl).
tls=
if command -v openssl >/dev/null &&
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1; then
  tls=1
fi

# start_camera SIZE [https]
start_camera() {
  : >"$work/cam.log"
  local extra=()
  [[ ${2:-} == https ]] && extra=(--tls "$work/cert.pem" "$work/key.pem")
  "$cam" --port 0 --size "$1" --every 0 --log "$work/cam.log" "${extra[@]}" >"$work/cam.out" 2>&1 &
  campid=$!
  url=
  for _ in $(seq 50); do
    url=$(sed -n 's/^democam: serving \([^ ]*\).*/\1/p' "$work/cam.out")
    [[ -n $url ]] && return 0
    sleep 0.1
  done
  die "the demo camera did not start: $(cat "$work/cam.out")"
}
stop_camera() {
  kill "$campid" 2>/dev/null
  wait "$campid" 2>/dev/null
  campid=
}

# start_program UPDATETIME_US: a fresh home with the camera's URL.
start_program() {
  local home=$work/home
  rm -rf "$home"
  mkdir -p "$home/.config"
  "$qvs" set "$home/.config/Quorvel" url string "$url" &&
    "$qvs" set "$home/.config/Quorvel" updatetime int64 "$1" || die "qvsettings failed"
  HOME=$home XDG_CONFIG_HOME=$home/.config SSL_CERT_FILE=$work/cert.pem \
    "$quorvel" >"$work/out" 2>"$work/err" &
  qpid=$!
}
stop_program() {
  kill -TERM "$qpid" 2>/dev/null
  local rc
  for _ in $(seq 100); do
    kill -0 "$qpid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$qpid" 2>/dev/null && die "quorvel still running 10 s after SIGTERM"
  wait "$qpid"
  rc=$?
  qpid=
  ((rc == 0)) || die "quorvel exited with status $rc"
  grep -q '^Requesting thread quit...ok$' "$work/out" || die "quorvel did not quit cleanly"
}

# One row appended to $work/rows:
#   LABEL SIZE cpu_per_frame fps peak_kB fetcher_per_frame window_per_frame
# cycle SIZE LABEL [https]
cycle() {
  local size=$1 label=$2 c1 t1 w1 r1 c2 t2 w2 r2 f1 f2 v1 v2 mem n p1 p2
  n=$(frames_for "$size")
  start_camera "$size" "${3:-}"
  start_program 0
  wait_requests "$work/cam.log" $warm 60 || die "$label $size: no frames reached the program"
  c1=$(requests "$work/cam.log") t1=$(ticks "$qpid") w1=$(now) p1=$(faults "$qpid")
  read -r r1 f1 v1 < <(thread_split "$qpid")
  wait_requests "$work/cam.log" $((warm + n)) 600 ||
    die "$label $size: stalled after $(requests "$work/cam.log") requests"
  c2=$(requests "$work/cam.log") t2=$(ticks "$qpid") w2=$(now) p2=$(faults "$qpid")
  read -r r2 f2 v2 < <(thread_split "$qpid")
  mem=$(hwm "$qpid")
  stop_program
  stop_camera
  awk -v l="$label" -v s="$size" -v c=$((c2 - c1)) -v t=$((t2 - t1)) -v w=$((w2 - w1)) \
    -v k="$tck" -v m="$mem" -v f=$((f2 - f1)) -v v=$((v2 - v1)) -v r=$((r2 - r1)) \
    -v pf=$((p2 - p1)) \
    'BEGIN { printf "%s %s %.6f %.1f %d %.6f %.6f %.1f\n", l, s, r / 1e9 / c, c / (w / 1e9), m,
             f / 1e9 / c, v / 1e9 / c, pf / c
             # Threads that ended inside the measurement show only in the ticks.
             if (t / k > 1.15 * r / 1e9 + 0.05)
               printf "cycle: %s %s: utime+stime %.3f s, living threads %.3f s\n",
                      l, s, t / k, r / 1e9 > "/dev/stderr" }' >>"$work/rows"
}

# Debian's motion daemon on the same camera: its own HTTP netcam client
# (mjpeg://) polling the JPEG snapshot, motion detection on, no pictures or
# films written. Frames are the camera's requests in the measured span.
# Appends "motion SIZE cpu_per_frame fps peak_kB 0 0 faults_per_frame".
motion_row() {
  local size=$1 mpid c1 c2 r1 r2 w1 w2 p1 p2 mem n
  n=$(frames_for "$size")
  start_camera "$size"
  mkdir -p "$work/motion"
  printf '%s\n' "daemon off" "setup_mode off" "log_file $work/motion/motion.log" "log_level 4" \
    "target_dir $work/motion" "netcam_url mjpeg://${url#http://}" "width ${size%x*}" \
    "height ${size#*x}" "framerate 100" "picture_output off" "movie_output off" \
    "webcontrol_port 0" "stream_port 0" "threshold 1500" >"$work/motion.conf"
  motion -n -c "$work/motion.conf" >"$work/motion.out" 2>&1 &
  mpid=$!
  if ! wait_pid_requests "$work/cam.log" $warm 60 "$mpid"; then
    kill "$mpid" 2>/dev/null
    wait "$mpid" 2>/dev/null
    stop_camera
    echo "cycle: motion $size got no frames; left out: $(tail -3 "$work/motion/motion.log" 2>/dev/null)"
    return 0
  fi
  c1=$(requests "$work/cam.log") r1=$(runtime_ns "$mpid") w1=$(now) p1=$(faults "$mpid")
  wait_pid_requests "$work/cam.log" $((warm + n)) 600 "$mpid" || echo "cycle: motion $size stalled"
  c2=$(requests "$work/cam.log") r2=$(runtime_ns "$mpid") w2=$(now) p2=$(faults "$mpid")
  mem=$(hwm "$mpid")
  kill -TERM "$mpid" 2>/dev/null
  wait "$mpid" 2>/dev/null
  stop_camera
  ((c2 > c1)) || return 0
  awk -v s="$size" -v c=$((c2 - c1)) -v r=$((r2 - r1)) -v w=$((w2 - w1)) -v m="$mem" \
    -v pf=$((p2 - p1)) \
    'BEGIN { printf "motion %s %.6f %.1f %d 0 0 %.1f\n", s, r / 1e9 / c, c / (w / 1e9), m, pf / c }' \
    >>"$work/rows"
}
wait_pid_requests() {
  local log=$1 n=$2 limit=$3 pid=$4 start
  start=$(now)
  while (($(requests "$log") < n)); do
    kill -0 "$pid" 2>/dev/null || return 1
    (($(now) - start > limit * 1000000000)) && return 1
    sleep 0.01
  done
}

# Idle: a 5-minute interval, one frame fetched, then the CPU while it waits.
# Appends "LABEL percent_of_a_core percent_from_ticks threads requests_meanwhile".
idle_row() {
  local label=$1 r1 r2 t1 t2 w1 w2 threads req
  start_camera 1280x720
  start_program 300000000
  wait_requests "$work/cam.log" 1 60 || die "$label idle: the first frame never came"
  sleep 3
  r1=$(runtime_ns "$qpid") t1=$(ticks "$qpid") w1=$(now)
  sleep "$idle"
  r2=$(runtime_ns "$qpid") t2=$(ticks "$qpid") w2=$(now)
  threads=$(ls /proc/"$qpid"/task | wc -l)
  req=$(requests "$work/cam.log")
  stop_program
  stop_camera
  awk -v l="$label" -v r=$((r2 - r1)) -v t=$((t2 - t1)) -v k="$tck" -v w=$((w2 - w1)) \
    -v n="$threads" -v q=$((req - 1)) \
    'BEGIN { printf "%s %.3f %.2f %d %d\n", l, 100 * r / w, 100 * t / k / (w / 1e9), n, q }' \
    >>"$work/idle"
}

# The sdl rows run inside scripts/with-xvfb, which calls this script again.
# "sdl" is the program as it starts: each window's changed rows copied into
# its X surface. "sdl-renderer" sets SDL_RENDER_DRIVER=software, which makes
# the back end go through an SDL renderer: a texture upload, a blit and a
# whole-window present per picture.
if [[ -n "${CYCLE_INNER:-}" ]]; then
  unset QV_DISPLAY SDL_RENDER_DRIVER
  [[ $CYCLE_INNER == sdl-renderer ]] && export SDL_RENDER_DRIVER=software
  if [[ $CYCLE_INNER == sdl ]]; then
    for size in "${sizes[@]}"; do cycle "$size" "$CYCLE_INNER"; done
  else
    cycle 1280x720 "$CYCLE_INNER"
  fi
  idle_row "$CYCLE_INNER"
  sed 's/^/row /' "$work/rows"
  sed 's/^/idle /' "$work/idle"
  exit 0
fi

export QV_DISPLAY=headless
echo "cycle: $frames frames per size after $warm of warm-up; idle for ${idle} s (CPUs: $(nproc))"
# The yardstick right before and after each program run, so both see the same
# load on the machine; the mean of the two is used.
declare -A decode
decode_only() {
  local d
  d=$("$dec" --size "$1" --frames $((warm + frames)) ${2:+--gap-us "$2"}) || return 1
  sed -n 's/.*cpu_per_frame=\([0-9.]*\).*/\1/p' <<<"$d"
}
# The decode alone paced as the headless cycle ran: before each frame it
# sleeps as long as the fetcher waited for the camera a frame (the frame's
# time less the fetcher's CPU time). A thread that sleeps between frames
# wakes with its caches cold, which the back-to-back decode never does.
declare -A paced gap
paced_gap() {
  awk -v s="$1" '$1 == "headless" && $2 == s { g = 1e6 / $4 - $6 * 1e6 }
                 END { printf "%d", (g > 0 ? g : 0) }' "$work/rows"
}
have_motion=
if [[ "${CYCLE_MOTION:-1}" != 0 ]]; then
  # The bench's own set-up: the motion daemon to compare with.
  command -v motion >/dev/null ||
    apt-get -o DPkg::Lock::Timeout=600 install -y motion >/dev/null 2>&1 || true
  command -v motion >/dev/null && have_motion=1 ||
    echo "cycle: motion could not be installed; its rows are left out"
fi
for size in "${sizes[@]}"; do
  before=$(decode_only "$size") && [[ -n $before ]] || die "cycle_decode_only failed"
  cycle "$size" headless
  gap[$size]=$(paced_gap "$size")
  paced[$size]=$(decode_only "$size" "${gap[$size]}") || die "cycle_decode_only failed"
  [[ -n $tls && ${size%x*} -lt 2000 ]] && cycle "$size" headless-https https
  [[ -n $have_motion ]] && motion_row "$size"
  after=$(decode_only "$size") && [[ -n $after ]] || die "cycle_decode_only failed"
  decode[$size]=$(awk -v a="$before" -v b="$after" 'BEGIN { printf "%.6f", (a + b) / 2 }')
done
idle_row headless
if [[ "${CYCLE_SDL:-1}" != 0 ]]; then
  for label in sdl sdl-renderer; do
    r=$(CYCLE_INNER=$label "$src/scripts/with-xvfb" "$0" "$build" 2>&1)
    if grep -q '^row ' <<<"$r"; then
      sed -n 's/^row //p' <<<"$r" >>"$work/rows"
      sed -n 's/^idle //p' <<<"$r" >>"$work/idle"
    else
      echo "cycle: $label rows left out:"
      echo "$r"
    fi
  done
fi

# Motion's CPU per frame by size, for the "/ motion" column.
declare -A motion_cpf
while read -r label size cpf _; do
  [[ $label == motion ]] && motion_cpf[$size]=$cpf
done <"$work/rows"
printf '\n%-14s %-10s %12s %10s %7s %9s %9s %7s %8s %8s %9s   %s\n' display size "cpu/frame ms" \
  "decode ms" ratio "/ paced" "/ motion" fps faults "peak MB" "frame MB" "fetcher+window+rest ms"
while read -r label size cpf fps mem fet win pf; do
  awk -v l="$label" -v s="$size" -v c="$cpf" -v d="${decode[$size]}" -v f="$fps" -v m="$mem" \
    -v a="$fet" -v b="$win" -v mo="${motion_cpf[$size]:-0}" -v pf="$pf" -v pd="${paced[$size]:-0}" \
    'BEGIN { split(s, wh, "x"); fm = wh[1] * wh[2] * 4 / 1048576
             rest = (c - a - b) * 1000; if (rest < 0.005) rest = 0
             part = l == "motion" ? "-" : sprintf("%.2f + %.2f + %.2f", a * 1000, b * 1000, rest)
             vs = (mo > 0 && l != "motion") ? sprintf("%9.2f", c / mo) : sprintf("%9s", "-")
             vp = pd > 0 ? sprintf("%9.2f", c / pd) : sprintf("%9s", "-")
             printf "%-14s %-10s %12.2f %10.2f %7.2f %s %s %7.1f %8.1f %8.1f %9.1f   %s\n",
             l, s, c * 1000, d * 1000, c / d, vp, vs, f, pf, m / 1024, fm, part }'
done <"$work/rows"
if [[ -n $tls ]]; then
  for size in "${sizes[@]}"; do
    awk -v s="$size" '$2 == s && $1 == "headless" { h = $3 } $2 == s && $1 == "headless-https" { t = $3 }
      END { if (h > 0 && t > 0) printf "https / http, cpu per frame at %s: %.3f\n", s, t / h }' "$work/rows"
  done
else
  echo "(https rows left out: openssl could not make a certificate)"
fi
echo "(fetcher: fetch, decode, compare, graph; window: the main window's thread drawing;"
echo " rest: the display thread and the others; fps is bounded by the camera's encoding too)"
for size in "${sizes[@]}"; do
  awk -v s="$size" -v d="${decode[$size]}" -v p="${paced[$size]:-0}" -v g="${gap[$size]:-0}" \
    'BEGIN { if (p > 0) printf "decode alone paced as the cycle at %s (%.1f ms between frames): %.2f ms (%.2f x back to back)\n",
                             s, g / 1000, p * 1000, p / d }'
done
echo "(/ paced: the cycle's cpu per frame over the decode alone paced as the headless cycle was)"
echo
printf '%-12s %24s %20s %8s %12s\n' display "idle CPU (% of a core)" "from utime+stime" threads "fetches"
while read -r label pct tpct threads req; do
  printf '%-12s %24s %20s %8s %12s\n' "$label" "$pct" "$tpct" "$threads" "$req"
done <"$work/idle"
echo "(idle: 5-minute interval at 1280x720, measured ${idle} s after the first frame)"
echo "(faults: page faults per frame in the measured span; frame MB: one decoded frame)"
echo "goals: ratio <= 1.4 headless and <= 1.7 on Xvfb at 720p and 1080p; <= 0.7 of motion's"
echo "       cpu per frame on Xvfb; no page faults per frame at 4K; peak <= frames' sizes + 20 MB;"
echo "       idle < 0.5 %"
