#!/usr/bin/env bash
# The DOS stub's compiled code addresses its data segment (DS = ES = SS)
# through 32-bit offsets only, all of them below 64 KiB. An access through
# BX, BP, SI or DI (a string instruction among them) would wrap silently at
# 64 KiB instead of stopping the program where the offset went wrong, and a
# segment override would reach another segment (CS is the code's, FS and GS
# are not set). This fails when the compiled code holds either. A 16-bit
# absolute address is sound: it names static data, which the linker script
# keeps below 64 KiB. Takes the linked ELF file of the stub.
set -euo pipefail
elf=$1
symbol() { nm "$elf" | awk -v name="$1" '$3 == name { print "0x" $1 }'; }
start=$(symbol compiledCodeStart)
stop=$(symbol compiledCodeEnd)
if [ -z "$start" ] || [ -z "$stop" ]; then
    echo "check_dos_addressing: $elf lacks compiledCodeStart/compiledCodeEnd" >&2
    exit 1
fi
objdump -d -m i8086 --start-address="$start" --stop-address="$stop" "$elf" | awk '
    /^ *[0-9a-f]+:\t/ {
        n = split($0, field, "\t")
        if (n < 3) next                       # the rest of a long instruction
        bytes = field[2]; text = field[3]
        for (i = 4; i <= n; i++) text = text " " field[i]
        override = 0; addr32 = 0
        m = split(bytes, byte, " ")
        for (i = 1; i <= m; i++) {
            b = byte[i]
            if (b == "67") addr32 = 1
            else if (b ~ /^(26|2e|36|3e|64|65)$/) override = 1
            else if (b !~ /^(66|f2|f3|f0)$/) break
        }
        mnemonic = text; sub(/ .*/, "", mnemonic)
        operands = text; sub(/^[^ ]* */, "", operands)
        bad = ""
        if (override) bad = "segment override"
        else if (operands ~ /\((%(bx|bp|si|di))|,%(si|di)[,)]/) bad = "16-bit addressing"
        else if (!addr32 && text ~ /(^| )xlat/) bad = "16-bit addressing"
        if (bad != "") { print "  " bad ": " $0; found = 1 }
    }
    END { exit found }
' || { echo "check_dos_addressing: $elf: compiled code addresses memory in 16 bits (above)" >&2; exit 1; }
