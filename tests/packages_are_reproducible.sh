#!/bin/sh
# Two package builds give the same bytes: two copies of the sources, each
# committed on its own with one date, in two folders of different depth,
# each configured, built and packaged the README's way (plain cmake, then
# cpack in the build folder) with SOURCE_DATE_EPOCH unset, the second after
# the first. They are built with debug information, as a packager builds,
# for the folders' paths to have every chance to show. Every time in the
# packages is then the commit's date; and a SOURCE_DATE_EPOCH given to
# cpack wins over it. A packager's CXXFLAGS are kept.
# Usage: packages_are_reproducible.sh CMAKE CPACK SOURCE_DIR
set -u
cmake=$1 cpack=$2 source=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
unset SOURCE_DATE_EPOCH
export CXXFLAGS="${CXXFLAGS:+$CXXFLAGS }-g"
# git with no configuration of the user's (hooks, signing).
export HOME="$dir" GIT_CONFIG_NOSYSTEM=1
committed=1700000000
# The .deb is named after the machine's architecture, as dpkg names it.
packages="veilsprite_0.1.0_$(dpkg --print-architecture).deb veilsprite-0.1.0-Linux.tar.gz"

# The files git would commit, as they are now in the source folder.
files=$(cd "$source" && git ls-files --cached --others --exclude-standard |
   while read -r f; do [ -e "$f" ] && echo "$f"; done)
if [ -z "$files" ]; then
   echo "no sources listed by git in $source"
   exit 1
fi

# package FOLDER: copies the sources there, commits and packages them.
package() {
   mkdir -p "$1"
   if ! {
      echo "$files" | tar -C "$source" -cf - -T - | tar -C "$1" -xmf - &&
         (cd "$1" && git init -q && git add -A &&
            GIT_AUTHOR_DATE="@$committed +0000" \
            GIT_COMMITTER_DATE="@$committed +0000" \
               git -c user.name=test -c user.email=test@example.org \
               commit -q --no-verify -m sources) &&
         "$cmake" -S "$1" -B "$1/build" &&
         "$cmake" --build "$1/build" -j2 &&
         (cd "$1/build" && "$cpack")
   } >"$1.log" 2>&1; then
      echo "packaging in $1 failed:"
      cat "$1.log"
      exit 1
   fi
}
package "$dir/one"
package "$dir/two/a/deeper/folder"

# The times in a .tar.gz, one line each: "DATE TIME".
stamps() {
   TZ=UTC tar --full-time -tvzf "$1" | awk '{ print $4, $5 }' | sort -u
}

status=0
for p in $packages; do
   a=$dir/one/build/$p b=$dir/two/a/deeper/folder/build/$p
   if ! cmp "$a" "$b"; then
      echo "$p differs between the two builds"
      status=1
   fi
done
if [ $status -ne 0 ]; then
   # Where: the listings (names, modes, owners, sizes, times), and the
   # files whose contents differ.
   for build in one two/a/deeper/folder; do
      mkdir "$dir/$build/unpacked"
      tar -C "$dir/$build/unpacked" -xzf "$dir/$build/build/veilsprite-0.1.0-Linux.tar.gz"
      TZ=UTC tar --full-time -tvzf "$dir/$build/build/veilsprite-0.1.0-Linux.tar.gz" \
         >"$dir/$build/listing"
   done
   diff "$dir/one/listing" "$dir/two/a/deeper/folder/listing"
   diff -rq "$dir/one/unpacked" "$dir/two/a/deeper/folder/unpacked"
fi
want=$(TZ=UTC date -d "@$committed" '+%Y-%m-%d %H:%M:%S')
tgz=$dir/one/build/veilsprite-0.1.0-Linux.tar.gz
got=$(stamps "$tgz")
if [ "$got" != "$want" ]; then
   echo "times in the .tar.gz: $got; the commit's: $want"
   status=1
fi
# (The .tar.gz alone: its times are what is read.)
(cd "$dir/one/build" && SOURCE_DATE_EPOCH=1600000000 "$cpack" -G TGZ >/dev/null 2>&1)
want=$(TZ=UTC date -d @1600000000 '+%Y-%m-%d %H:%M:%S')
got=$(stamps "$tgz")
if [ "$got" != "$want" ]; then
   echo "times with SOURCE_DATE_EPOCH given to cpack: $got; given: $want"
   status=1
fi
exit $status
