#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, each in a scratch
# folder, starting from its seed corpus when there is one.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets in $build/fuzz"
    exit 0
fi
for target in "${targets[@]}"; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    scratch=$(mktemp -d)
    seeds=()
    [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
    echo "== $name (${seconds}s)"
    (cd "$scratch" && "$(cd "$(dirname "$target")" && pwd)/$name" -max_total_time="$seconds" \
        -rss_limit_mb=2048 -print_final_stats=1 "$scratch" "${seeds[@]}" 2>&1 | tail -n 12)
    rm -rf "$scratch"
done
