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
    target=$(cd "$(dirname "$target")" && pwd)/$name
    scratch=$(mktemp -d)
    seeds=()
    [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
    echo "== $name (${seconds}s)"
    mkdir "$scratch/corpus"
    if ! (cd "$scratch" && "$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
            -print_final_stats=1 corpus "${seeds[@]}" >"$scratch/log" 2>&1); then
        grep -v '^#' "$scratch/log" | head -n 120
        echo "FAILED: $name"
        exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$scratch/log"
    rm -rf "$scratch"
done
