#!/usr/bin/env bash
# scripts/package refuses to build until the server the package is for is named, and refuses the
# development server unless it is asked for by name. Each refusal comes before anything is installed,
# configured or built.
# Usage: check-package-arguments.sh SCRIPT
set -uo pipefail
script=${1:?usage: check-package-arguments.sh SCRIPT}
failures=0

# name | expected text in the refusal | arguments...
refused() {
    local name=$1 expected=$2
    shift 2
    local output status
    output=$(timeout 20 bash "$script" "$@" 2>&1 </dev/null)
    status=$?
    if [ "$status" -ne 2 ] || [[ "$output" != *"$expected"* ]] || [[ "$output" == *"setup:"* ]]; then
        echo "FAIL $name: status $status, output: $output" >&2
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

refused "no server named" "--server-origin"
refused "development server without asking" "--development-server" --server-origin https://127.0.0.1:8443
refused "plain http" "https origin" --server-origin http://vault.example.org
refused "origin with a path" "https origin" --server-origin https://vault.example.org/api
refused "origin with a trailing slash" "https origin" --server-origin https://vault.example.org/
refused "empty origin" "--server-origin" --server-origin ""
refused "value missing" "needs a value" --server-origin
refused "development server and another origin" "does not go with" --development-server --server-origin https://vault.example.org
refused "update endpoint" "package manager" --server-origin https://vault.example.org --update-endpoint https://x/desktop/latest.json
refused "unreadable certificate authority" "cannot read" --server-origin https://vault.example.org --server-ca /nonexistent/ca.pem
refused "unknown option" "unknown option" --server-origin https://vault.example.org --bogus
exit $((failures > 0))
