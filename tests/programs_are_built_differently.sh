#!/bin/sh
# The two programs come from one source: veilsprite optimised, and
# veilsprite_noopt not. Unoptimised code keeps every variable in memory and
# loads and stores it at each use, so the program's own code is far longer:
# a third longer or more, with or without sanitizers (about half as long
# again here). Two builds alike would be the same length. The program's own
# code is every function but the PLT's stubs and the C runtime's start-up
# and exit code (an optimised main takes in the small functions it calls,
# so main alone would not tell).
# Usage: programs_are_built_differently.sh VEILSPRITE VEILSPRITE_NOOPT
set -u
code_length() {
   objdump -d --no-show-raw-insn "$1" |
      awk '/^[0-9a-f]+ <.*>:$/ {
              f = $2 !~ /@plt>|^<(_start|_init|_fini|frame_dummy|__do_global_dtors_aux|(de)?register_tm_clones)>/
              next
           }
           /^$/ { f = 0 }
           f { n++ }
           END { print n + 0 }'
}
if cmp -s "$1" "$2"; then
   echo "the two programs are the same file"
   exit 1
fi
opt=$(code_length "$1")
noopt=$(code_length "$2")
echo "instructions of the program's own: veilsprite $opt, veilsprite_noopt $noopt"
if [ "$opt" -eq 0 ] || [ $((3 * noopt)) -lt $((4 * opt)) ]; then
   echo "veilsprite_noopt does not look unoptimised beside veilsprite"
   exit 1
fi
