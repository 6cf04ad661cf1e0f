#!/usr/bin/env bash
# As a new user: a build folder whose check for g++ -m16 once failed (cached),
# then `make dos`, then `vxpack create --dos` with the vxpack of that folder.
# Arguments: the source folder, a built vxpack.
set -euo pipefail
source=$1
vxpack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build

cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELDORAX_TESTS=OFF \
      -DVELDORAX_CAN_TARGET_DOS=OFF > "$work/configure.log"
# Run as a user would, not as part of the make that runs the tests.
if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$source" dos BUILD="$build" JOBS=2 > "$work/make.log" 2>&1; then
    cat "$work/make.log"
    echo "make dos failed" >&2
    exit 1
fi
[ -f "$build/VELDORAX.EXE" ] || { echo "make dos made no $build/VELDORAX.EXE" >&2; exit 1; }

# vxpack where the normal build puts it, beside the DOS stub.
cp "$vxpack" "$build/vxpack"
printf 'hello\r\n' > "$work/HELLO.TXT"
(cd "$work" && build/vxpack create --dos D.EXE HELLO.TXT)
[ "$(head -c 2 "$work/D.EXE")" = MZ ] || { echo "D.EXE is no DOS program" >&2; exit 1; }
(cd "$work" && build/vxpack test D.EXE)
echo "make dos, then vxpack create --dos: fine"
