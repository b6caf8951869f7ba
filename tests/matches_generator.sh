#!/bin/sh
# Committed generated files must be exactly what their generator makes now.
# Usage: matches_generator.sh COMMITTED_DIR GENERATOR [ARG...]
# The generator is run with a fresh folder as its last argument; every file
# it writes there must equal the committed file of the same name.
set -u
committed=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$@" "$out" >/dev/null || exit 1
status=0
for made in "$out"/*; do
   name=$(basename "$made")
   if ! cmp "$made" "$committed/$name"; then
      echo "$committed/$name is not what the generator makes now"
      status=1
   fi
done
exit $status
