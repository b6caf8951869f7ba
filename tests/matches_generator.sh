#!/bin/sh
# Committed generated files must be exactly what their generator makes now.
# Usage: matches_generator.sh [--made-elsewhere NAME]... [--among-others]
#        COMMITTED_DIR GENERATOR [ARG...]
# The generator is run with a fresh folder as its last argument; every file
# it writes there must equal the committed file of the same name, and every
# file in COMMITTED_DIR (its folders aside) must be one it writes or one
# named as made elsewhere (by another step, from the generator's files),
# unless the folder holds other files too (--among-others).
# A failure names tools/remake, which remakes every generated file.
set -u
elsewhere=" "
among_others=no
while :; do
   case $1 in
   --made-elsewhere)
      elsewhere="$elsewhere$2 "
      shift 2
      ;;
   --among-others)
      among_others=yes
      shift
      ;;
   *) break ;;
   esac
done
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
if [ $among_others = no ]; then
   for kept in "$committed"/*; do
      name=$(basename "$kept")
      case $elsewhere in *" $name "*) continue ;; esac
      if [ -f "$kept" ] && [ ! -e "$out/$name" ]; then
         echo "$kept is not made by the generator any more"
         status=1
      fi
   done
fi
if [ $status -ne 0 ]; then
   echo "tools/remake remakes every generated file that is committed;" \
      "commit what it changes"
fi
exit $status
