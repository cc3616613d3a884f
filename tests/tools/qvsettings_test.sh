#!/usr/bin/env bash
# qvsettings set creates and edits a file that dump prints back; bad input
# gives exit status 2 and one line on stderr, and leaves the file alone; a
# name of another type is refused unless --force; a link is written
# through; edits made at once all land.
set -u
q=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

out=$($q --help) || fail "--help gave status $?"
[[ $out == usage:* ]] || fail "--help printed: $out"
$q frobnicate 2>/dev/null; [[ $? == 2 ]] || fail "an unknown command did not give status 2"

# The folder is made when missing, the file private to its owner.
f=$dir/new/config/Quorvel-test
$q set "$f" url string "http://127.0.0.1:8090/cam.jpg" || fail "set string"
[[ $(stat -c %a "$f") == 600 ]] || fail "mode $(stat -c %a "$f")"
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
# The program reads updatetime as an int64: an int32 would read as 0, a
# fetch without a pause.
err=$($q set "$f" updatetime int32 5000000 2>&1 >/dev/null); rc=$?
[[ $rc == 2 && $err == *"updatetime is int64"*"--force"* ]] || fail "type change gave rc $rc: $err"
[[ $(md5sum < "$f") == "$before" ]] || fail "a refused set changed the file"

out=$($q dump "$f") || fail "dump"
expect="BMessage('vesk') {
    url[0] = string(\"http://127.0.0.1:8090/cam.jpg\")
    winpos[0] = BPoint(x:10.0, y:40.0)
    selectrect[0] = BRect(l:1.0, t:2.0, r:30.0, b:40.0)
    save:enable[0] = bool(true)
    proxy:port[0] = int32(3128)
    refvalue[0] = float(0.25)
    updatetime[0] = int64(5000000)
}"
[[ "$out" == "$expect" ]] || fail "dump gave:"$'\n'"$out"
$q set --force "$f" refvalue string half || fail "--force"
$q dump "$f" | grep -qx '    refvalue\[0\] = string("half")' || fail "--force did not replace"

printf 'garbage' > "$dir/bad"
$q dump "$dir/bad" 2>/dev/null; [[ $? == 2 ]] || fail "garbage dumped"
$q set "$dir/bad" url string x 2>/dev/null; [[ $? == 2 ]] || fail "garbage overwritten"
[[ $(cat "$dir/bad") == garbage ]] || fail "garbage changed"
$q dump "$dir/missing" 2>/dev/null; [[ $? == 2 ]] || fail "missing file dumped"

# A link keeps pointing at the file it names, which gets the change.
mkdir "$dir/dotfiles"
$q set "$dir/dotfiles/Quorvel" url string a || fail "set in dotfiles"
ln -s "$dir/dotfiles/Quorvel" "$dir/link"
$q set "$dir/link" url string b || fail "set through the link"
[[ -L $dir/link ]] || fail "the link was replaced by a file"
$q dump "$dir/dotfiles/Quorvel" | grep -qx '    url\[0\] = string("b")' || fail "target not changed"

# Edits at once: every one lands, no temporary file is left.
g=$dir/at-once/Quorvel
pids=()
for i in $(seq 1 24); do
  $q set "$g" "name$i" int32 "$i" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail "a run at once failed"; done
n=$($q dump "$g" | grep -c '^    name[0-9]*\[0\] = int32')
[[ $n == 24 ]] || fail "only $n of 24 edits made at once landed"
[[ $(ls -A "$dir/at-once") == Quorvel ]] || fail "left behind: $(ls -A "$dir/at-once")"
echo "qvsettings: all cases passed"
