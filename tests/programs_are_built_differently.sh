#!/bin/sh
# The two programs come from one source: veilsprite optimised, and
# veilsprite_noopt not. Unoptimised code keeps every variable in memory and
# loads and stores it at each use, so its main is far longer: a third
# longer or more, with or without sanitizers (about half as long again
# here). Two builds alike would be the same length.
# Usage: programs_are_built_differently.sh VEILSPRITE VEILSPRITE_NOOPT
set -u
main_length() {
   objdump -d --no-show-raw-insn "$1" |
      awk '/<main>:$/ { f = 1; next } f && /^$/ { exit } f { n++ } END { print n + 0 }'
}
if cmp -s "$1" "$2"; then
   echo "the two programs are the same file"
   exit 1
fi
opt=$(main_length "$1")
noopt=$(main_length "$2")
echo "instructions in main: veilsprite $opt, veilsprite_noopt $noopt"
if [ "$opt" -eq 0 ] || [ $((3 * noopt)) -lt $((4 * opt)) ]; then
   echo "veilsprite_noopt does not look unoptimised beside veilsprite"
   exit 1
fi
