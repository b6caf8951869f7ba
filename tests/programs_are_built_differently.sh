#!/bin/sh
# The two programs come from one source: veilsprite optimised, and
# veilsprite_noopt not. Unoptimised code keeps every variable in the stack
# frame and reads it back from there at each use, so its main refers to the
# frame (through %rbp) many times more often than optimised code does.
# Usage: programs_are_built_differently.sh VEILSPRITE VEILSPRITE_NOOPT
set -u
frame_refs() {
   objdump -d --no-show-raw-insn "$1" |
      awk '/<main>:$/ { f = 1; next } f && /^$/ { exit } f' |
      grep -c '(%rbp)'
}
if cmp -s "$1" "$2"; then
   echo "the two programs are the same file"
   exit 1
fi
opt=$(frame_refs "$1")
noopt=$(frame_refs "$2")
echo "references to the stack frame in main: optimised $opt, unoptimised $noopt"
if [ "$noopt" -lt 40 ] || [ "$noopt" -le $((3 * opt)) ]; then
   echo "veilsprite_noopt does not look unoptimised beside veilsprite"
   exit 1
fi
