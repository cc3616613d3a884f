#!/bin/sh
# check-include.sh COMPILER HEADER found|missing -Idir...
# Compiles "#include <HEADER>" with the given include path only. "missing"
# passes when the compiler cannot find that header; "found" when it can.
cxx=$1 hdr=$2 want=$3
shift 3
out=$(printf '#include <%s>\n' "$hdr" | "$cxx" -std=c++17 -fsyntax-only -x c++ "$@" - 2>&1)
rc=$?
if printf '%s' "$out" | grep -q "$hdr: No such file\|'$hdr' file not found"; then
    got=missing
elif [ $rc -eq 0 ]; then
    got=found
else
    printf '%s\n' "$out"
    echo "check-include: <$hdr> neither compiled nor was missing"
    exit 1
fi
if [ "$got" != "$want" ]; then
    echo "check-include: <$hdr> is $got on this include path, expected $want: $*"
    exit 1
fi
echo "<$hdr> $got, as expected"
