#!/usr/bin/env bash
# The coroutine check reports exactly the lines of its fixture that are marked unsafe.
set -euo pipefail
here=$(dirname "$0")
expected=$(grep -n '// unsafe' "$here/coroutine-forms.txt" | cut -d: -f1)
status=0
reported=$(perl "$here/check-coroutine-temporaries.pl" "$here/coroutine-forms.txt" | cut -d: -f2) || status=$?
if [[ $status -ne 1 ]]; then
    echo "expected exit status 1 from the check, got $status"
    exit 1
fi
if [[ "$reported" != "$expected" ]]; then
    echo "lines reported:"; echo "$reported"; echo "lines marked unsafe:"; echo "$expected"
    exit 1
fi
