#!/usr/bin/env bash
# Installs the build into DESTDIR=<tmp> with prefix /opt/quorvel and checks
# that every file a Linux desktop needs is there and is what it claims to be.
# Usage: install_files.sh BUILD SOURCE WITH_PROGRAM(0|1)
set -u
build=$1
src=$2
with_program=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=/opt/quorvel
root=$work/dest$prefix
errors=0
fail() { echo "FAIL: $*"; errors=$((errors + 1)); }

if ! DESTDIR=$work/dest cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1; then
  cat "$work/log"
  echo "FAIL: cmake --install failed"
  exit 1
fi
[[ -e "$prefix" && ! -e "$work/dest$prefix" ]] && fail "DESTDIR was ignored"

programs=(qvsettings democam)
(( with_program )) && programs+=(quorvel)
for p in "${programs[@]}"; do
  [[ -f "$root/bin/$p" && -x "$root/bin/$p" ]] || fail "bin/$p missing or not executable"
done

# PNG width and height are the big-endian words at bytes 16 and 20.
png_size() {
  local w h
  [[ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] || return 1
  w=$(od -An -j16 -N4 -tu1 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  h=$(od -An -j20 -N4 -tu1 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  echo "${w}x${h}"
}
for s in 16 32 48 128; do
  f=$root/share/icons/hicolor/${s}x${s}/apps/quorvel.png
  if [[ ! -f "$f" ]]; then
    fail "icon ${s}x${s} missing"
  elif [[ "$(png_size "$f")" != "${s}x${s}" ]]; then
    fail "icon in ${s}x${s}/ is $(png_size "$f" || echo 'not a PNG')"
  fi
done
svg=$root/share/icons/hicolor/scalable/apps/quorvel.svg
grep -q '<svg ' "$svg" 2>/dev/null || fail "scalable icon missing or not SVG"

desktop=$root/share/applications/quorvel.desktop
if [[ ! -f "$desktop" ]]; then
  fail "quorvel.desktop missing"
else
  key() { sed -n "s/^$1=//p" "$desktop" | head -1; }
  [[ "$(sed -n '1{/^\[Desktop Entry\]$/p}' "$desktop")" ]] || fail "desktop file lacks its group"
  [[ "$(key Type)" == Application ]] || fail "desktop Type is '$(key Type)'"
  [[ "$(key Name)" == Quorvel ]] || fail "desktop Name is '$(key Name)'"
  [[ "$(key Icon)" == quorvel ]] || fail "desktop Icon '$(key Icon)' is not the installed icon"
  exe=$(key Exec | awk '{print $1}')
  [[ "$exe" == quorvel ]] || fail "desktop Exec starts with '$exe'"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the entry"
  else
    echo "note: desktop-file-validate not installed; entry checked by its keys only"
  fi
fi

# kit/media finds the default sound at <exe dir>/../share/quorvel/sounds/.
wav=$root/share/quorvel/sounds/quorvel-alarm.wav
if [[ ! -f "$wav" ]]; then
  fail "default sound missing"
else
  [[ "$(head -c 4 "$wav")" == RIFF && "$(head -c 12 "$wav" | tail -c 4)" == WAVE ]] ||
    fail "default sound is not a WAVE file"
  cmp -s "$wav" "$src/data/sounds/quorvel-alarm.wav" || fail "default sound differs from data/"
fi

if (( errors )); then
  echo "installed files:"
  (cd "$work/dest" && find . -type f | sort)
  exit 1
fi
echo "install: $(cd "$work/dest" && find . -type f | wc -l) files under DESTDIR$prefix"
