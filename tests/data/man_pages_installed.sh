#!/bin/sh
# Installs the build into a fresh prefix: every manual page named must be there gzipped,
# and no page uncompressed.
#   man_pages_installed.sh CMAKE BUILD_DIR PAGE...     (PAGE: brevora.1)
set -eu
cmake=$1 build=$2
shift 2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
status=0
for page in "$@"; do
    found=$(find "$prefix" -name "$page*")
    echo "$page: ${found#"$prefix"/}"
    [ "$found" = "$prefix/share/man/man1/$page.gz" ] || status=1
done
exit $status
