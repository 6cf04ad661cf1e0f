#!/usr/bin/env bash
# Makes the Wine prefix that the Windows tests share, once per test run
# (the first start of Wine takes about ten seconds). Without Wine there is
# nothing to make (the tests skip themselves), unless VELDORAX_REQUIRE_WINDOWS
# asks for it.
set -euo pipefail
prefix=$1
if ! command -v wine >/dev/null; then
    if [ -n "${VELDORAX_REQUIRE_WINDOWS:-}" ]; then
        echo "Wine is not installed (Debian packages wine and wine32:i386)" >&2
        exit 1
    fi
    echo "Wine is not installed: the Windows tests skip themselves"
    exit 0
fi
rm -rf "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all
wineboot --init
wineserver --wait
