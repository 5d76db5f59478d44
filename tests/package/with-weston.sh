#!/usr/bin/env bash
# Runs a command as a native Wayland client of a headless Weston compositor on a private socket.
# Usage: with-weston.sh COMMAND [ARGUMENTS…]
set -euo pipefail
runtime=${XDG_RUNTIME_DIR:-}
if [ -z "$runtime" ] || [ ! -d "$runtime" ]; then
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    export XDG_RUNTIME_DIR="$runtime"
fi
socket="tamrel-test-wayland-$$"
log=$(mktemp)
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config >"$log" 2>&1 &
weston_pid=$!
trap 'kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 100); do
    [ -S "$runtime/$socket" ] && break
    kill -0 "$weston_pid" 2>/dev/null || { cat "$log" >&2; echo "weston did not start" >&2; exit 1; }
    sleep 0.1
done
[ -S "$runtime/$socket" ] || { cat "$log" >&2; echo "weston offered no socket" >&2; exit 1; }
unset DISPLAY
# The widgets draw into shared memory; the EGL buffer integration would only load Mesa's driver, which
# keeps allocations that LeakSanitizer can no longer name once the driver is unloaded at exit.
export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none
"$@"
