#!/usr/bin/env bash
# CTest's entry to the browser test: the extension in headless Chromium against the application, its
# native-messaging host and the development server from BUILD_DIR; the application trusts the development
# CA through --ca-file. Screenshots go to $TAMREL_BROWSER_SHOTS if set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
ca_dir="${TAMREL_DEV_CA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/tamrel-dev-ca}"
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
    echo "tests/browser: run scripts/setup first (npm ci)" >&2
    exit 1
fi
shots=()
[ -n "${TAMREL_BROWSER_SHOTS:-}" ] && shots=(--shots "$TAMREL_BROWSER_SHOTS")
exec node "$here/run-e2e.mjs" --build "$build" --ca-dir "$ca_dir" "${shots[@]}"
