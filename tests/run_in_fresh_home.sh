#!/bin/sh
# Runs one test executable with its home folder emptied first, so that what an
# earlier run left there (vault, journal, settings) never changes the result.
set -e
home="$1"; shift
case "$home" in
  */test-home/*) rm -rf "$home" ;;
  *) echo "refusing to clear $home" >&2; exit 2 ;;
esac
mkdir -p "$home/AppData/Roaming" "$home/ProgramData" "$home/drives"
exec "$@"
