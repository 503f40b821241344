#!/bin/sh
# Installs the build into a fresh prefix and reads the installed window program's dynamic
# section: it must name none of libcurl, libssl and libcrypto, which load with its HTTP
# module at the first request; the module must lie where the program looks for it and
# name libcurl itself.
#   installed_dynamic_section.sh CMAKE OBJDUMP BUILD_DIR MODULE_FROM_PROGRAM
set -eu
cmake=$1 objdump=$2 build=$3 module_from_program=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

needed() { "$objdump" -p "$1" | awk '$1 == "NEEDED" { print $2 }'; }
fail() {
    echo "installed_dynamic_section.sh: $*" >&2
    exit 1
}

program=$prefix/bin/brevora
[ -x "$program" ] || fail "no $program"
echo "$program needs:" $(needed "$program")
if needed "$program" | grep -E '^lib(curl|curl-gnutls|ssl|crypto)\.so'; then
    fail "the window program names a network library"
fi

module=$prefix/bin/$module_from_program
[ -f "$module" ] || fail "no module at $module"
echo "$module needs:" $(needed "$module")
needed "$module" | grep -qx 'libcurl\.so\.4' || fail "the module does not name libcurl.so.4"
