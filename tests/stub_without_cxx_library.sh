#!/usr/bin/env bash
# The stub needs nothing of the C++ library: loading it would cost a small
# extraction more time and memory than the extraction itself.
set -euo pipefail
needed=$(nm -u "$1" | awk '{ print $2 }' |
    grep -E '^(_Zn|_Zd|_ZSt|_ZNSt|_ZNKSt|_ZTI|_ZTV|__cxa_(throw|allocate|begin_catch|end_catch|guard|rethrow))' || true)
if [ -n "$needed" ]; then
    echo "the stub needs the C++ library:"
    echo "$needed" | c++filt
    exit 1
fi
echo "the stub needs nothing of the C++ library"
