#!/usr/bin/env bash
# The extractor's core may reach nothing outside itself but the service
# table (vx::activeDos) and the compiler's block helpers: no heap, no
# exceptions, no streams, no C library, and no host layer behind the table's
# back. Every symbol it needs must be defined in the core itself.
set -euo pipefail
library=$1
defined=$(nm --defined-only "$library" | awk 'NF == 3 { print $3 }' | sort -u)
needed=$(nm -u "$library" | awk 'NF == 2 { print $2 }' | sort -u)
outside=$(comm -23 <(echo "$needed") <(echo "$defined") |
    grep -vE '^(_ZN2vx9activeDosE|memset|memcpy|memmove|_GLOBAL_OFFSET_TABLE_)$|^__(asan|ubsan|sanitizer|sancov)_' || true)
if [ -n "$outside" ]; then
    echo "the core reaches outside itself:"
    echo "$outside" | c++filt
    exit 1
fi
echo "the core reaches nothing outside itself"
