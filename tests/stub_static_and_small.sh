#!/usr/bin/env bash
# The stub that every self-extracting file carries: no dynamic loader or
# shared library (so any x86-64 Linux starts it, whatever its C library), no
# symbols, and below 64 KiB.
set -euo pipefail
stub=$1
limit=65536
headers=$(readelf -lW "$stub")
sections=$(readelf -SW "$stub")
size=$(stat -c %s "$stub")
fail=0
if grep -q INTERP <<< "$headers"; then echo "it asks for a dynamic loader"; fail=1; fi
if grep -q DYNAMIC <<< "$headers"; then echo "it is dynamically linked"; fail=1; fi
if grep -qE '\.symtab|\.debug' <<< "$sections"; then echo "it is not stripped"; fail=1; fi
if [ "$size" -ge "$limit" ]; then echo "it has $size bytes, not below $limit"; fail=1; fi
[ $fail -eq 0 ] && echo "static, stripped, $size bytes"
exit $fail
