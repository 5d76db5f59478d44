#!/usr/bin/env bash
# Runs a command the way the tests need the desktop: a private D-Bus session with an unlocked
# gnome-keyring (the Secret Service) and an X server (Xvfb), under a throw-away HOME, so tests never
# touch the user's own keyring or settings and pass on a machine without a desktop.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    export TAMREL_DEV_CA_DIR="${TAMREL_DEV_CA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/tamrel-dev-ca}"
    export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config"
    export XDG_CACHE_HOME="$scratch/home/.cache" XDG_RUNTIME_DIR="$scratch/runtime"
    mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DISPLAY WAYLAND_DISPLAY
    status=0
    dbus-run-session -- "$0" --inside "$@" || status=$?
    exit "$status"
fi
shift

# The keyring's password only guards this throw-away keyring.
eval "$(printf 'tamrel-test\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" "$@"
