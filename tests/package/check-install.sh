#!/usr/bin/env bash
# Installs a configured and built tree with `cmake --install` into a scratch DESTDIR and checks it.
# Usage: check-install.sh BUILD_DIR SCRATCH_DIR VERSION
set -euo pipefail
build=${1:?} scratch=${2:?} version=${3:?}
rm -rf "$scratch"
DESTDIR="$scratch" cmake --install "$build" --prefix /usr >/dev/null
exec bash "$(dirname "$0")/check-installed-tree.sh" "$scratch" "$version"
