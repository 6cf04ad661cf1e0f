#!/usr/bin/env bash
# Builds a sample self-extracting file with vxpack (a member of every method
# and a few texts), runs it in demo/ and shows what it printed, its exit code
# and the listing. Takes the build folder that holds veldorax and vxpack.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
vxpack=$build/vxpack
stub=$build/veldorax
for program in "$vxpack" "$stub"; do
    if [ ! -x "$program" ]; then
        echo "demo: $program is missing; build first (make)" >&2
        exit 1
    fi
done

inputs=$(mktemp -d)
trap 'rm -rf "$inputs"' EXIT
export LC_ALL=C

# Sample files, made afresh each time so that nothing has to be shipped.
cat > "$inputs/NOTICE.TXT" <<'TEXT'
Veldorax demo archive.
Every file beside this one was packed by vxpack and expanded by the
self-extracting program it was attached to.
TEXT
awk 'BEGIN {
    split("the archive keeps every member with its name, date and time; " \
          "the extractor walks the records, checks each CRC and shows a bar " \
          "while it writes the files into the current folder.", words, " ")
    for (line = 0; line < 700; line++) {
        text = ""
        for (w = 0; w < 9; w++) text = text words[1 + (line * 7 + w * 3) % length(words)] " "
        printf "%4d  %s\r\n", line + 1, text
    }
}' > "$inputs/MANUAL.TXT"
awk 'BEGIN {
    for (i = 0; i < 400; i++) {
        printf "Chapter %d. A short story of the number %d, which is %d squared and %d halved.\n",
               i % 12 + 1, i, i * i, i / 2
    }
}' > "$inputs/STORY.TXT"
awk 'BEGIN {
    print "id,name,quantity,price"
    for (i = 1; i <= 1500; i++) printf "%d,item-%03d,%d,%d.%02d\n", i, i % 250, (i * 37) % 100, i % 90, (i * 13) % 100
}' > "$inputs/TABLE.CSV"
awk 'BEGIN {
    for (i = 0; i < 60; i++) {
        c = sprintf("%c", i % 3 == 0 ? 32 : 65 + i % 26)
        for (j = 0; j < 100 + i * 37; j++) printf "%s", c
        printf "\n"
    }
}' > "$inputs/RUNS.DAT"
head -c 6000 "$stub" > "$inputs/PROGRAM.BIN"

# A member of every method, texts where they are shown, and auto for the rest.
rm -rf "$root/demo"
mkdir -p "$root/demo"
(cd "$inputs" && "$vxpack" create "$root/demo/VELDORAX.EXE" \
    --text "Veldorax demo: one member of every method." \
    --method 2 NOTICE.TXT \
    --method 3 RUNS.DAT \
    --method 8 TABLE.CSV \
    --text "Halfway there." \
    --method 9 STORY.TXT \
    --method 10 MANUAL.TXT \
    --method auto PROGRAM.BIN \
    --text "Done: every file is checked against its CRC.")

# The bar's cells are code page 437; shown in the terminal's own characters
# where iconv is at hand.
show() { if command -v iconv > /dev/null; then iconv -f CP437 -t UTF-8; else cat; fi; }

echo "== Running demo/VELDORAX.EXE"
status=0
(cd "$root/demo" && ./VELDORAX.EXE < /dev/null) > "$inputs/run.log" || status=$?
show < "$inputs/run.log"
echo
echo "== Exit code: $status"
echo
echo "== vxpack list demo/VELDORAX.EXE"
(cd "$root" && "$vxpack" list demo/VELDORAX.EXE)
echo
mismatched=0
for file in "$inputs"/*.TXT "$inputs"/*.CSV "$inputs"/*.DAT "$inputs"/*.BIN; do
    cmp -s "$file" "$root/demo/$(basename "$file")" || { echo "differs: $(basename "$file")"; mismatched=1; }
done
if [ $mismatched -eq 0 ] && [ $status -eq 0 ]; then
    echo "== Every extracted file matches its original."
else
    echo "== The demo failed." >&2
    exit 1
fi
