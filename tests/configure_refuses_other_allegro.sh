#!/bin/sh
# Configuring against an Allegro outside 4.2..4.x must stop with a clear
# message. A fake allegro.pc of each version is put first on pkg-config's path.
# Usage: configure_refuses_other_allegro.sh CMAKE SOURCE_DIR
set -u
cmake=$1 source=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0
for version in 4.0.3 5.2.8; do
   mkdir -p "$dir/pc-$version"
   printf 'Name: allegro\nDescription: fake\nVersion: %s\nLibs: -lalleg\nCflags:\n' \
      "$version" >"$dir/pc-$version/allegro.pc"
   if PKG_CONFIG_PATH="$dir/pc-$version" "$cmake" -S "$source" -B "$dir/build-$version" \
      >"$dir/log" 2>&1; then
      echo "configure accepted allegro $version"
      status=1
   elif ! tr -s ' \n' '  ' <"$dir/log" |
      grep -q "veilsprite needs Allegro 4 (4.2 or later, below 5); pkg-config found allegro $version\."; then
      echo "no clear message for allegro $version:"
      cat "$dir/log"
      status=1
   fi
done
exit $status
