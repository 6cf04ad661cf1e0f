#!/usr/bin/env bash
# The extractor's core may reach nothing outside itself but the service
# table and the compiler's own block helpers: no heap, no exceptions, no
# streams, no C library.
set -euo pipefail
library=$1
outside=$(nm -u "$library" | awk 'NF == 2 { print $2 }' | sort -u |
    grep -vE '^_ZN2vx|^_ZNK2vx|^(memset|memcpy|memmove)$|^_GLOBAL_OFFSET_TABLE_$|^__(asan|ubsan|sanitizer|sancov)_' || true)
if [ -n "$outside" ]; then
    echo "the core reaches outside itself:"
    echo "$outside" | c++filt
    exit 1
fi
echo "the core reaches nothing outside itself"
