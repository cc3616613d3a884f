#!/usr/bin/env bash
# qvsettings set creates and edits a file that dump prints back; bad input
# gives exit status 2 and one line on stderr, and leaves the file alone.
set -u
q=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
f=$dir/Quorvel-test
fail() { echo "FAIL: $*"; exit 1; }

$q set "$f" url string "http://127.0.0.1:8090/cam.jpg" || fail "set string"
$q set "$f" updatetime int64 1000000 || fail "set int64"
$q set "$f" winpos point 10 40 || fail "set point"
$q set "$f" selectrect rect 1 2 30 40 || fail "set rect"
$q set "$f" save:enable bool true || fail "set bool"
$q set "$f" proxy:port int32 3128 || fail "set int32"
$q set "$f" refvalue float 0.25 || fail "set float"
$q set "$f" updatetime int64 5000000 || fail "replace"
before=$(md5sum < "$f")
err=$($q set "$f" proxy:port int32 12x 2>&1 >/dev/null); rc=$?
[[ $rc == 2 && $(wc -l <<< "$err") == 1 ]] || fail "bad int32 gave rc $rc: $err"
$q set "$f" save:enable bool maybe 2>/dev/null && fail "bad bool accepted"
$q set "$f" winpos point 1 2>/dev/null && fail "short point accepted"
[[ $(md5sum < "$f") == "$before" ]] || fail "a refused set changed the file"

out=$($q dump "$f") || fail "dump"
expect=$'what\t\'vesk\'
url\tstring\thttp://127.0.0.1:8090/cam.jpg
winpos\tpoint\t10 40
selectrect\trect\t1 2 30 40
save:enable\tbool\ttrue
proxy:port\tint32\t3128
refvalue\tfloat\t0.25
updatetime\tint64\t5000000'
[[ "$out" == "$expect" ]] || fail "dump gave:"$'\n'"$out"
printf 'garbage' > "$dir/bad"
$q dump "$dir/bad" 2>/dev/null; [[ $? == 2 ]] || fail "garbage dumped"
$q dump "$dir/missing" 2>/dev/null; [[ $? == 2 ]] || fail "missing file dumped"
echo "qvsettings: all cases passed"
