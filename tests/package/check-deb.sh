#!/usr/bin/env bash
# Checks a built Debian package: its control fields, that this system's package sources can satisfy its
# dependencies, and what it installs, by unpacking it with `dpkg --root` into an empty file-system tree
# and running the installed programs from there. ORIGIN is the server origin the build was configured with.
# Usage: check-deb.sh PACKAGE.deb VERSION ORIGIN
set -euo pipefail
usage="usage: check-deb.sh PACKAGE.deb VERSION ORIGIN"
deb=$(realpath "${1:?$usage}")
version=${2:?$usage}
origin=${3:?$usage}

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

# Updates come from the package manager: the self-updater, the only user of libarchive, is not built in.
! grep -qx libarchive13 <<<"$names" || fail "Depends names libarchive13: the self-updater is built in"

# Debian's own checks, pedantic ones included, are shown in full; errors and warnings fail, and so do the
# hardening and stripping findings, which lintian reports only as information.
lintian_report=$(lintian --pedantic --display-info --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges') || true
[ -z "$lintian_report" ] || printf 'lintian:\n%s\n' "$lintian_report"
grep -E '^[EW]: |: (hardening-[a-z-]+|binary-has-unneeded-section) ' <<<"$lintian_report" >/dev/null &&
    fail "lintian reports errors, warnings or unhardened programs"

# The development server is not part of the package, nor its manual page and completions.
devserver_files=$(dpkg-deb --contents "$deb" | grep devserver || true)
[ -z "$devserver_files" ] || fail "the package holds the development server's files: $devserver_files"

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
# The server origin is compiled in as UTF-16 text; it is the one the build was asked for.
utf16_pattern=$(printf '%s' "$origin" | od -An -tx1 -v | tr -d ' \n' | sed 's/\(..\)/\\x\1\\x00/g')
LC_ALL=C grep -qaP "$utf16_pattern" "$tree/usr/libexec/tamrel/tamrel-cli-full" ||
    fail "the programs are not built for the server $origin"
echo "server origin compiled in: $origin"
bash "$(dirname "$0")/check-installed-tree.sh" "$tree" "$version"
