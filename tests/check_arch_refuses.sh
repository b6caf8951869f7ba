#!/bin/sh
# tools/check-arch refuses what it cannot do before it touches anything: no
# architecture or one it does not know (its usage, status 2), and a user who
# is not root (status 1, naming the command to run as root). Run by nobody
# when the test runs as root, so that a tool that went on could change
# nothing; from a copy, which nobody can read wherever the sources are.
# Usage: check_arch_refuses.sh TOOL
set -u
# In /tmp, not in TMPDIR: nobody must reach the copy, and a TMPDIR inside a
# folder of root's (mktemp -d makes them 0700) would keep it out.
dir=$(mktemp -d /tmp/check-arch.XXXXXX)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/tools"
cp "$1" "$dir/tools/check-arch"
chmod -R a+rX "$dir"
chmod a+x "$dir/tools/check-arch"
as=
[ "$(id -u)" -ne 0 ] ||
   as="setpriv --reuid=nobody --regid=nogroup --clear-groups --"
status=0
# expect STATUS TEXT [ARGUMENT...]: the tool ends with STATUS, saying TEXT.
expect() {
   want=$1 text=$2
   shift 2
   got=0
   # shellcheck disable=SC2086 # $as is a command or nothing
   out=$(cd / && $as "$dir/tools/check-arch" "$@" 2>&1) || got=$?
   case "$out" in
   *"$text"*) [ "$got" -eq "$want" ] && return ;;
   esac
   echo "tools/check-arch $*: status $got (expected $want), saying:"
   echo "$out"
   echo "(expected: $text)"
   status=1
}
expect 2 "usage: tools/check-arch i386|arm64|armhf|s390x|amd64 [COMMAND...]"
expect 2 "usage: tools/check-arch" sparc64
expect 2 "usage: tools/check-arch" ARM64 tools/test
expect 1 "   sudo tools/check-arch arm64 tools/run 16" \
   arm64 tools/run 16
exit $status
