#!/bin/sh
# manpage.sh PROGRAM NAME OUTPUT.1.gz: the manual page of PROGRAM from its --help and --version.
# The program is run by its bare name so that the page's synopsis shows no build path.
set -e
program="$1"
dir="$(dirname "$program")"
base="$(basename "$program")"
out="${3%.gz}"
PATH="$dir:$PATH" QT_QPA_PLATFORM=offscreen \
    help2man --no-info --section=1 --name="$2" --output="$out" "$base"
# Example command lines keep their line breaks.
awk '/^\.SH/ { if (nf) print ".fi"; nf = 0; ex = ($0 == ".SH EXAMPLES") }
     /^\.PP/ && nf { print ".fi"; nf = 0 }
     { print }
     ex && $0 == ".IP" { print ".nf"; nf = 1 }
     END { if (nf) print ".fi" }' "$out" >"$out.tmp"
mv "$out.tmp" "$out"
gzip -9nf "$out"
