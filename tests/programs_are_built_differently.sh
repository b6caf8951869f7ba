#!/bin/sh
# The two programs come from one source: veilsprite optimised, and
# veilsprite_noopt not. Unoptimised code keeps every variable in memory and
# loads and stores it at each use, so the program's own code is far longer:
# a fifth longer or more on every architecture, with or without sanitizers
# (measured: 1.31 times as long on i386, 1.46 on amd64, 1.52 on arm64, 1.77
# on s390x; 1.81 on amd64 with sanitizers), where an optimised build at any
# level (-O1, -Og, -Os, -O2) is at most as long as veilsprite. Two builds
# alike would be the same length. The program's own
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
if [ "$opt" -eq 0 ] || [ $((5 * noopt)) -lt $((6 * opt)) ]; then
   echo "veilsprite_noopt does not look unoptimised beside veilsprite"
   exit 1
fi
