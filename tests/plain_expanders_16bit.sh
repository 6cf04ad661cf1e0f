#!/usr/bin/env bash
# The expanders and the CRC as the DOS build compiles them: plain forms only
# (VELDORAX_PLAIN_EXPANDERS), 16-bit i386 code, freestanding. They must
# compile, and need nothing but each other and memcpy/memset/memmove: no
# libgcc helper (64-bit division and the like). Skipped (77) where the
# compiler cannot make 16-bit code.
set -euo pipefail
root=$1
compiler=${2:-g++}
flags=(-std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -Os
       -DVELDORAX_PLAIN_EXPANDERS -Wall -Wextra -Werror -I"$root")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <cstdint>\nuint16_t probe;\n' > "$work/probe.cpp"
if ! "$compiler" "${flags[@]}" -c "$work/probe.cpp" -o "$work/probe.out" 2>/dev/null; then
    echo "no 16-bit target in $compiler: skipped"
    exit 77
fi
for source in "$root"/expanders/*.cpp "$root"/driver/crc16.cpp; do
    "$compiler" "${flags[@]}" -c "$source" -o "$work/$(basename "$source" .cpp).o"
done
defined=$(nm --defined-only "$work"/*.o | awk 'NF == 3 { print $3 }' | sort -u)
outside=$(nm -u "$work"/*.o | awk 'NF == 2 { print $2 }' | sort -u |
    grep -vxF -f <(echo "$defined"; printf '%s\n' memcpy memset memmove) || true)
if [ -n "$outside" ]; then
    echo "the plain expanders need what the DOS build does not have:"
    echo "$outside" | c++filt
    exit 1
fi
size -t "$work"/*.o | tail -n 1 | awk '{ print "plain expanders and CRC, 16-bit: " $1 " bytes of code and constants" }'
