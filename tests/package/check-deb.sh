#!/usr/bin/env bash
# Checks a built Debian package: its control fields, that this system's package sources can satisfy its
# dependencies, and what it installs, by unpacking it with `dpkg --root` into an empty file-system tree
# and running the installed programs from there.
# Usage: check-deb.sh PACKAGE.deb VERSION
set -euo pipefail
deb=$(realpath "${1:?usage: check-deb.sh PACKAGE.deb VERSION}")
version=${2:?usage: check-deb.sh PACKAGE.deb VERSION}

fail() { echo "FAIL: $*" >&2; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tamrel-desktop ] || fail "package name is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version is $(field Version), not $version"
depends=$(field Depends)
echo "Depends: $depends"
# dpkg-shlibdeps ran: the Qt libraries the programs link appear with versions; the hand-listed one too.
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/[[:space:]]//g')
for needed in libqt6core6 libqt6widgets6 libqt6network6 libqt6dbus6 libsodium23 libsecret-1-0; do
    grep -qx "$needed" <<<"$names" || fail "Depends lacks $needed"
done

# The dependencies resolve against the configured Debian sources (simulated: nothing is installed).
if [ "$(id -u)" -eq 0 ]; then
    apt-get install --simulate --no-install-recommends "$deb" >/dev/null 2>&1 ||
        fail "apt-get cannot satisfy the package's dependencies: $(apt-get install --simulate "$deb" 2>&1 | tail -5)"
fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/var/lib/dpkg/info" "$tree/var/lib/dpkg/updates"
touch "$tree/var/lib/dpkg/status"
# The empty tree has none of the libraries: they are checked on this system above and by ldd below.
dpkg --root="$tree" --force-depends --force-not-root -i "$deb" >/dev/null 2>&1 ||
    fail "dpkg could not install the package: $(dpkg --root="$tree" --force-depends --force-not-root -i "$deb" 2>&1 | tail -5)"
dpkg --root="$tree" -s tamrel-desktop | grep -q '^Status: install ok installed' || fail "dpkg does not list it as installed"
echo "installed files:"
dpkg --root="$tree" -L tamrel-desktop | while read -r path; do [ -f "$tree$path" ] && echo "  $path"; done | sort
bash "$(dirname "$0")/check-installed-tree.sh" "$tree" "$version"
