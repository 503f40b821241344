#!/usr/bin/env bash
# Installs a built package with apt, starts /usr/bin/brevora on a private Xvfb display and
# checks that its window carries the class the desktop entry names and closes it with Esc,
# checks brevora-cli with its public suffix list and list of shorteners, then removes the
# package and checks that none of its files is left. Needs root.
#   scripts/check-package.sh build-pkg/brevora_1.0.0_amd64.deb
set -euo pipefail
deb=$(realpath "$1")
if [ "$(id -u)" -ne 0 ]; then
    echo "check-package.sh: needs root (apt-get install)" >&2
    exit 1
fi
fail() {
    echo "check-package.sh: $*" >&2
    exit 1
}

DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb"
installed=$(mktemp)
trap 'rm -f "$installed"' EXIT
# Files, and the folders that are the package's own.
dpkg -L brevora | while read -r path; do
    if [ ! -d "$path" ] || [[ "$path" == *brevora* ]]; then echo "$path"; fi
done >"$installed"

entry=/usr/share/applications/io.github.brevora.Brevora.desktop
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wm_class" ] || fail "$entry names no StartupWMClass"
man -w brevora >/dev/null || fail "man brevora finds no page"
# The window program opens its HTTP module (and with it libcurl and OpenSSL) only at its
# first request, so starting it below would not show a module that cannot load.
module=$(grep '/brevora/libbrevora-http\.so$' "$installed") || fail "no HTTP module installed"
if ldd "$module" | grep 'not found'; then
    fail "$module needs libraries the package does not bring"
fi
# The command-line program links SQLite (its --store) and the rest directly: the package's
# dependencies, computed from its libraries, must bring them all.
if ldd /usr/bin/brevora-cli | grep 'not found'; then
    fail "/usr/bin/brevora-cli needs libraries the package does not bring"
fi
dpkg-query -W -f='${Depends}\n' brevora | grep -q 'libsqlite3-0' ||
    fail "the package does not depend on libsqlite3-0"

# The command-line program: its libraries, the public suffix list (two labels under co.uk
# and four more make a deep subdomain; a registrable domain one label short would not) and
# the installed list of shorteners, which --shorteners-only reads before anything is
# requested (example.org is on no list, so nothing is).
cli=$(grep '/bin/brevora-cli$' "$installed") || fail "no brevora-cli installed"
if ldd "$cli" | grep 'not found'; then
    fail "$cli needs libraries the package does not bring"
fi
grep -q '/share/brevora/shorteners\.txt$' "$installed" || fail "no list of shorteners installed"
[ -f /usr/share/publicsuffix/public_suffix_list.dafsa ] || fail "publicsuffix did not come with the package"
flags=$("$cli" check http://a.b.c.d.e.example.co.uk/ http://a.b.c.d.example.co.uk/) ||
    fail "brevora-cli check failed"
[ "$flags" = $'http://a.b.c.d.e.example.co.uk/\tdeep-subdomain\nhttp://a.b.c.d.example.co.uk/\t' ] ||
    fail "brevora-cli check does not read the public suffix list: $flags"
[ "$("$cli" resolve -L --shorteners-only http://example.org/)" = http://example.org/ ] ||
    fail "brevora-cli does not find its installed list of shorteners"

# A bare Xvfb has no session bus; an address that cannot exist keeps libdbus from forking a
# launcher to look for one.
DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-session-bus \
xvfb-run -a -s "-screen 0 1920x1080x24" bash -euo pipefail -c '
    /usr/bin/brevora &
    program=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --class "^$1\$" | head -n1)
    [ -n "$window" ] || { echo "no window of class $1" >&2; exit 1; }
    xprop -id "$window" WM_CLASS
    xprop -id "$window" WM_CLASS | grep -qF "\"$1\"" || exit 1
    xdotool key Escape
    wait "$program"
' check "$wm_class" || fail "the installed program did not show its window and end on Esc"

DEBIAN_FRONTEND=noninteractive apt-get remove -y brevora
left=0
while read -r path; do
    if [ -e "$path" ]; then
        echo "left behind: $path" >&2
        left=1
    fi
done <"$installed"
[ "$left" -eq 0 ] || fail "files of the package remain after removal"
echo "check-package.sh: installed, started, closed and removed $(basename "$deb")"
