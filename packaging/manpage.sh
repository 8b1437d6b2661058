#!/bin/sh
# manpage.sh PROGRAM NAME INCLUDE OUTPUT.1.gz: the manual page of PROGRAM from its --help and
# --version, with the hand-written sections of INCLUDE (help2man's include format).
# The program is run by its bare name so that the page's synopsis shows no build path, and in
# a UTF-8 locale so that its Cyrillic texts reach the page.
set -e
program="$1"
dir="$(dirname "$program")"
base="$(basename "$program")"
out="${4%.gz}"
PATH="$dir:$PATH" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
    help2man --locale=C.UTF-8 --no-info --section=1 --name="$2" --include="$3" --output="$out" "$base"
# Example command lines keep their line breaks.
awk '/^\.SH/ { if (nf) print ".fi"; nf = 0; ex = ($0 == ".SH EXAMPLES") }
     /^\.PP/ && nf { print ".fi"; nf = 0 }
     { print }
     ex && $0 == ".IP" { print ".nf"; nf = 1 }
     END { if (nf) print ".fi" }' "$out" >"$out.tmp"
mv "$out.tmp" "$out"
gzip -9nf "$out"
