#!/bin/sh
# The overflow probe, built with each program's compile and link flags,
# given an argument longer than its buffer. veilsprite is fortified, so the
# copy itself is checked and stops. veilsprite_noopt is not: glibc fortifies
# only optimised code (at -O0 it would warn and check nothing), so there the
# stack protector stops it as the function returns.
# Usage: builds_catch_overflows.sh PROBE_VEILSPRITE PROBE_VEILSPRITE_NOOPT
set -u
long=overflowing-the-eight-byte-buffer
status=0
expect() { # PROBE MESSAGE
   out=$("$1" "$long" 2>&1)
   code=$?
   case "$out" in
   *"*** $2 ***"*) ;;
   *)
      echo "$1 (exit status $code) did not say \"$2\":"
      echo "$out"
      status=1
      ;;
   esac
}
expect "$1" "buffer overflow detected"
expect "$2" "stack smashing detected"
exit $status
