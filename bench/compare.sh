#!/usr/bin/env bash
# bench/compare.sh BUILD: times the stub, as a whole process, extracting each
# method from self-extracting files that vxpack builds, against the tools a
# user would otherwise reach for on the same data, and prints one table; then
# times vxpack packing each data set against compress and gzip (CPU time and
# peak memory), and packing them all as one folder (wall time).
#
#   BUILD        the build folder that holds veldorax, vxpack and bench/vxbenchdata
#   SIZE=N       bytes per data set (default 4 MiB; five sets, about 20 MB)
#   DATA="..."   data sets to use (default: text source binary random runs)
#   RUNS=N       timed runs per command (default 20)
#   ROUNDS=N     rounds the runs are spread over (default 5)
#   STAT=min     compare the fastest runs instead of the medians, which other
#                work on a shared machine disturbs less
#   PACK_RUNS=N  runs per packing command; the fastest counts (default 5)
#   PART=pack    only the packing; PART=extract only the extraction
#   BEFORE=DIR   another build folder, say of an earlier commit: its stub is
#                timed in the same rounds on the same data, and the table
#                gains its time and the ratio of this build's to it
#
# Every timed run starts from an empty output folder. The script fails only
# when a tool is missing or an extracted file differs from its original,
# never on a time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
size=${SIZE:-4194304}
data_sets=${DATA:-text source binary random runs}
runs=${RUNS:-20}
rounds=${ROUNDS:-5}
stat=${STAT:-median}
before=${BEFORE:-}
if [ -n "$before" ]; then
    case $before in /*) ;; *) before=$root/$before ;; esac
fi
case $stat in
    median|min) ;;
    *) echo "compare: STAT is median or min" >&2; exit 1 ;;
esac

missing=""
command -v hyperfine > /dev/null || missing="$missing hyperfine"
command -v compress > /dev/null || missing="$missing ncompress"
[ -x /usr/bin/time ] || missing="$missing time"
command -v gzip > /dev/null || missing="$missing gzip"
if [ -n "$missing" ]; then
    echo "compare: missing tools; install the Debian packages:$missing" >&2
    echo "         apt-get install$missing" >&2
    exit 1
fi
if [ -n "$before" ] && [ ! -x "$before/vxpack" ]; then
    echo "compare: $before/vxpack is missing; build that folder first" >&2
    exit 1
fi
for program in veldorax vxpack bench/vxbenchdata; do
    if [ ! -x "$build/$program" ]; then
        echo "compare: $build/$program is missing; build first (make, or cmake --build $build)" >&2
        if [ "$program" = bench/vxbenchdata ]; then
            echo "         it is built with the benchmarks, which need the Debian package libbenchmark-dev" >&2
        fi
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
inputs=$work/inputs
mkdir -p "$inputs"
methods="2 3 8 9 10"

echo "== Making the data sets ($size bytes each): $data_sets"
# shellcheck disable=SC2086
"$build/bench/vxbenchdata" "$inputs" "$size" $data_sets

upper() { echo "$1" | tr a-z A-Z; }

part=${PART:-all}
if [ "$part" != pack ]; then
echo "== Packing the self-extracting files"
for data in $data_sets; do
    file=$(upper "$data").DAT
    for method in $methods; do
        # The stub opens itself as VELDORAX.EXE in the current folder, so each
        # self-extracting file gets a folder of its own.
        case_dir=$work/m$method-$data
        mkdir -p "$case_dir"
        (cd "$inputs" && "$build/vxpack" create "$case_dir/VELDORAX.EXE" --method "$method" "$file") \
            > /dev/null
        if [ -n "$before" ]; then
            mkdir -p "$case_dir-before"
            (cd "$inputs" && "$before/vxpack" create "$case_dir-before/VELDORAX.EXE" \
                --method "$method" "$file") > /dev/null
        fi
    done
    ref=$work/ref-$data
    mkdir -p "$ref"
    compress -b 12 -c "$inputs/$file" > "$ref/$file.b12.Z"
    compress -b 13 -c "$inputs/$file" > "$ref/$file.b13.Z"
    gzip -c "$inputs/$file" > "$ref/$file.gz"
done

fresh() { echo "rm -rf '$1/out' && mkdir '$1/out'"; }

echo "== Checking every extraction and measuring peak memory"
for data in $data_sets; do
    file=$(upper "$data").DAT
    for method in $methods; do
        case_dir=$work/m$method-$data
        rm -rf "$case_dir/out" && mkdir "$case_dir/out"
        (cd "$case_dir" && /usr/bin/time -v -o "$case_dir/time.log" ./VELDORAX.EXE out \
            < /dev/null > "$case_dir/console.log") || {
            echo "compare: the stub failed on method $method, $data:" >&2
            cat "$case_dir/console.log" >&2
            exit 1
        }
        if ! cmp -s "$inputs/$file" "$case_dir/out/$file"; then
            echo "compare: method $method, $data: the extracted file differs from the original" >&2
            exit 1
        fi
        awk -F': ' '/Maximum resident set size/ {print $2}' "$case_dir/time.log" > "$case_dir/rss"
    done
done

# The runs are spread over rounds, each round timing every command of a data
# set a few times, so that a burst of other work on a shared machine falls on
# all the commands alike rather than on the one timed at that moment.
per_round=$(( (runs + rounds - 1) / rounds ))
[ "$per_round" -ge 2 ] || per_round=2
echo "== Timing ($rounds rounds of $per_round runs a command)"
for round in $(seq "$rounds"); do
    for data in $data_sets; do
        file=$(upper "$data").DAT
        ref=$work/ref-$data
        args=()
        for method in $methods; do
            case_dir=$work/m$method-$data
            args+=(-n "stub-$method" -p "$(fresh "$case_dir")"
                   "cd '$case_dir' && ./VELDORAX.EXE out < /dev/null")
            if [ -n "$before" ]; then
                args+=(-n "before-$method" -p "$(fresh "$case_dir-before")"
                       "cd '$case_dir-before' && ./VELDORAX.EXE out < /dev/null")
            fi
        done
        args+=(-n cat -p "$(fresh "$ref")" "cat '$inputs/$file' > '$ref/out/$file'")
        # cat may hand the whole copy to the kernel (copy_file_range); a plain
        # read and write of the stub's chunk size shows the copy without it.
        args+=(-n plain-copy -p "$(fresh "$ref")" \
               "dd if='$inputs/$file' of='$ref/out/$file' bs=65024 status=none")
        args+=(-n compress-b12 -p "$(fresh "$ref")" "compress -dc '$ref/$file.b12.Z' > '$ref/out/$file'")
        args+=(-n compress-b13 -p "$(fresh "$ref")" "compress -dc '$ref/$file.b13.Z' > '$ref/out/$file'")
        args+=(-n gzip -p "$(fresh "$ref")" "gzip -dc '$ref/$file.gz' > '$ref/out/$file'")
        if ! hyperfine --style basic --warmup 1 --runs "$per_round" \
                --export-json "$work/times-$data-$round.json" \
                "${args[@]}" > "$work/hyperfine-$data.log" 2>&1; then
            cat "$work/hyperfine-$data.log" >&2
            exit 1
        fi
    done
    echo "   round $round done"
done

# The chosen statistic, in milliseconds, over every run of a named command
# of a data set in all rounds.
time_of() {
    cat "$work"/times-"$1"-*.json |
        awk -v name="\"$2\"" -v stat="$stat" '
            /"command":/ { gsub(/,$/, "", $2); current = $2 }
            /"times":/ { inside = (current == name); next }
            inside && /\]/ { inside = 0 }
            inside { gsub(/,/, ""); if ($1 != "") times[n++] = $1 * 1000 }
            END {
                for (i = 1; i < n; i++) for (j = i; j > 0 && times[j - 1] > times[j]; j--) {
                    t = times[j]; times[j] = times[j - 1]; times[j - 1] = t
                }
                if (stat == "min") value = times[0]
                else value = n % 2 ? times[(n - 1) / 2] : (times[n / 2 - 1] + times[n / 2]) / 2
                printf "%.2f", value
            }'
}

echo
header_before=""
[ -n "$before" ] && header_before=$(printf ' %9s %6s' before_ms vs_bef)
printf '%-6s %-7s %9s %9s %9s  %-14s %9s %6s %7s %9s %6s %9s%s\n' \
    method data size archive stub_ms reference ref_ms ratio target gzip_ms vs_gz peak_KiB \
    "$header_before"
met=0
checked=0
# The stub vxpack puts in front: the static one where the build made it.
shipped_stub=$build/veldorax
[ -x "$build/veldorax-static" ] && shipped_stub=$build/veldorax-static
failures=""
for method in $methods; do
    for data in $data_sets; do
        file=$(upper "$data").DAT
        case_dir=$work/m$method-$data
        # The archive behind the stub: member header, packed bytes, end record.
        packed=$(( $(stat -c %s "$case_dir/VELDORAX.EXE") - $(stat -c %s "$shipped_stub") ))
        stub=$(time_of "$data" "stub-$method")
        case $method in
            2) reference=cat; ref_time=$(time_of "$data" cat); target=1.2 ;;
            3) reference="stub method 2"; ref_time=$(time_of "$data" stub-2); target=2.0 ;;
            8) reference="compress -b12"; ref_time=$(time_of "$data" compress-b12); target=1.0 ;;
            9) reference="compress -b13"; ref_time=$(time_of "$data" compress-b13); target=1.0 ;;
            10) reference="stub method 9"; ref_time=$(time_of "$data" stub-9); target=1.5 ;;
        esac
        gzip_time=$(time_of "$data" gzip)
        rss=$(cat "$case_dir/rss")
        ratio=$(awk -v a="$stub" -v b="$ref_time" 'BEGIN {printf "%.2f", a / b}')
        vs_gzip=$(awk -v a="$stub" -v b="$gzip_time" 'BEGIN {printf "%.2f", a / b}')
        verdict=$(awk -v r="$ratio" -v t="$target" -v m="$rss" 'BEGIN {print (r <= t && m < 4096) ? "" : " *"}')
        checked=$((checked + 1))
        if [ -z "$verdict" ]; then
            met=$((met + 1))
        else
            failures="$failures m$method/$data"
        fi
        column_before=""
        if [ -n "$before" ]; then
            before_time=$(time_of "$data" "before-$method")
            vs_before=$(awk -v a="$stub" -v b="$before_time" 'BEGIN {printf "%.2f", a / b}')
            column_before=$(printf ' %9s %6s' "$before_time" "$vs_before")
        fi
        printf '%-6s %-7s %9s %9s %9s  %-14s %9s %6s %7s %9s %6s %9s%s%s\n' \
            "$method" "$data" "$(stat -c %s "$inputs/$file")" "$packed" "$stub" "$reference" \
            "$ref_time" "$ratio" "<=$target" "$gzip_time" "$vs_gzip" "$rss" "$column_before" \
            "$verdict"
    done
done
echo
echo "Method 2 against a plain read/write copy (dd bs=65024, no kernel copy shortcut):"
for data in $data_sets; do
    stub=$(time_of "$data" stub-2)
    copy=$(time_of "$data" plain-copy)
    printf '  %-7s stub %7s ms  copy %7s ms  ratio %s\n' "$data" "$stub" "$copy" \
        "$(awk -v a="$stub" -v b="$copy" 'BEGIN {printf "%.2f", a / b}')"
done
echo
echo "Times are the ${stat} of $((per_round * rounds)) runs over $rounds rounds in ms; ratio = stub / reference; peak = the stub's maximum resident set."
[ -n "$before" ] && echo "before_ms: the stub of $before on the same data; vs_bef = stub / before."
echo "Targets (ratio and peak under 4096 KiB) met in $met of $checked cases.${failures:+ Missed (*):$failures}"

fi
[ "$part" = extract ] && exit 0

# Packing. CPU time (user + system) of the fastest of PACK_RUNS runs, and the
# largest resident set of them; vxpack's check of every packing (an expansion
# by the extractor's own code) counts as part of its packing.
pack_runs=${PACK_RUNS:-5}
# Prints "cpu_ms peak_KiB" for the command. The shell's own timer counts to
# the millisecond (time's %U and %S only to 10 ms); time gives the peak.
cpu_of() {
    local best="" peak=0 line
    for _ in $(seq "$pack_runs"); do
        line=$( { TIMEFORMAT='%3U %3S'; time /usr/bin/time -f '%M' -o "$work/peak" sh -c "$1" > /dev/null 2>&1; } 2>&1 )
        line="$line $(tail -1 "$work/peak")"
        best=$(awk -v l="$line" -v b="$best" 'BEGIN {
            split(l, f, " "); t = (f[1] + f[2]) * 1000
            if (b == "" || t < b) b = t
            printf "%.0f", b }')
        peak=$(awk -v l="$line" -v p="$peak" 'BEGIN { split(l, f, " "); print (f[3] > p ? f[3] : p) }')
    done
    echo "$best $peak"
}

echo
echo "== Packing (CPU time, the fastest of $pack_runs runs)"
printf '%-7s %-8s %9s %9s %9s  %-13s %8s %6s %7s\n' \
    data packer packed cpu_ms peak_KiB reference ref_ms ratio target
pack_met=0
pack_checked=0
pack_missed=""
for data in $data_sets; do
    file=$(upper "$data").DAT
    # Each writes a file, as vxpack does.
    read -r b12 _ <<< "$(cpu_of "compress -b12 -c '$inputs/$file' > '$work/ref.Z'")"
    read -r b13 _ <<< "$(cpu_of "compress -b13 -c '$inputs/$file' > '$work/ref.Z'")"
    read -r gz6 _ <<< "$(cpu_of "gzip -6 -c '$inputs/$file' > '$work/ref.gz'")"
    for method in 8 9 10 auto; do
        out=$work/pack-$method-$data.arc
        read -r cpu peak <<< "$(cpu_of "cd '$inputs' && '$build/vxpack' create --bare '$out' --method $method $file")"
        case $method in
            8) reference="compress -b12"; ref=$b12; target=1.2 ;;
            9) reference="compress -b13"; ref=$b13; target=1.0 ;;
            10) reference="compress -b13"; ref=$b13; target=2.0 ;;
            auto) reference="gzip -6"; ref=$gz6; target=- ;;
        esac
        ratio=$(awk -v a="$cpu" -v b="$ref" 'BEGIN {printf "%.2f", a / (b > 0 ? b : 1)}')
        verdict=""
        if [ "$target" != - ]; then
            pack_checked=$((pack_checked + 1))
            if awk -v r="$ratio" -v t="$target" 'BEGIN {exit !(r <= t)}'; then
                pack_met=$((pack_met + 1))
            else
                verdict=" *"
                pack_missed="$pack_missed m$method/$data"
            fi
        fi
        printf '%-7s %-8s %9s %9s %9s  %-13s %8s %6s %7s%s\n' "$data" "m$method" "$(stat -c %s "$out")" \
            "$cpu" "$peak" "$reference" "$ref" "$ratio" "<=$target" "$verdict"
    done
    printf '%-7s %-8s %9s %9s\n' "$data" "b12" "$(compress -b12 -c "$inputs/$file" | wc -c)" "$b12"
    printf '%-7s %-8s %9s %9s\n' "$data" "b13" "$(compress -b13 -c "$inputs/$file" | wc -c)" "$b13"
    printf '%-7s %-8s %9s %9s\n' "$data" "gzip-6" "$(gzip -6 -c "$inputs/$file" | wc -c)" "$gz6"
done
echo "Packing targets (CPU-time ratio) met in $pack_met of $pack_checked cases.${pack_missed:+ Missed (*):$pack_missed}"

# All the data sets as one folder: vxpack's automatic choice against gzip -6
# of the same files, in wall time (vxpack may use both cores).
all_files=""
for data in $data_sets; do all_files="$all_files $(upper "$data").DAT"; done
if ! hyperfine --style basic --warmup 1 --runs "$pack_runs" --export-json "$work/pack-folder.json" \
        -n vxpack-auto "cd '$inputs' && '$build/vxpack' create --bare '$work/folder.arc' $all_files" \
        -n gzip-6 "cd '$inputs' && gzip -6 -c $all_files > '$work/folder.gz'" > "$work/pack-folder.log" 2>&1; then
    cat "$work/pack-folder.log" >&2
    exit 1
fi
folder_ms() {
    awk -v name="\"$1\"" '
        /"command":/ { gsub(/,$/, "", $2); current = $2 }
        /"median":/ && current == name { gsub(/,/, "", $2); printf "%.0f", $2 * 1000 }' "$work/pack-folder.json"
}
vx_ms=$(folder_ms vxpack-auto)
gz_ms=$(folder_ms gzip-6)
# shellcheck disable=SC2086
folder_peak=$(cd "$inputs" && /usr/bin/time -f '%M' "$build/vxpack" create --bare "$work/folder.arc" $all_files \
    2>&1 > /dev/null | tail -1)
echo "Mixed folder, wall time (median of $pack_runs): vxpack --method auto $vx_ms ms, gzip -6 $gz_ms ms," \
    "ratio $(awk -v a="$vx_ms" -v b="$gz_ms" 'BEGIN {printf "%.2f", a / b}') (target <= 2.0);" \
    "sizes $(stat -c %s "$work/folder.arc") and $(stat -c %s "$work/folder.gz") bytes;" \
    "vxpack's peak $folder_peak KiB"
