#!/usr/bin/env bash
# A desktop groups the running window under the entry whose StartupWMClass equals the window's X11 class:
# starts the application on the test session's X server and looks its window up by that class.
# Usage: check-wm-class.sh TAMREL_EXECUTABLE DESKTOP_ENTRY
set -euo pipefail
program=${1:?} entry=${2:?}
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wm_class" ] || { echo "FAIL: $entry has no StartupWMClass" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display; run under tests/support/test-session.sh" >&2; exit 1; }
runtime=$(mktemp -d)
chmod 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$runtime/config" "$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; rm -rf "$runtime"' EXIT
for _ in $(seq 100); do
    if xdotool search --class "^${wm_class}\$" >/dev/null 2>&1; then
        echo "window found with class $wm_class"
        exit 0
    fi
    kill -0 "$pid" 2>/dev/null || { echo "FAIL: the application ended" >&2; exit 1; }
    sleep 0.2
done
echo "FAIL: no window with the X11 class '$wm_class' named by StartupWMClass" >&2
exit 1
