#!/usr/bin/env bash
# Checks an installed Tamrel tree: ROOT is the file-system root it was installed under (a DESTDIR or a
# `dpkg --root` tree) with the programs under ROOT/usr. VERSION is the expected program version.
# Prints what it checks; exits non-zero on the first fault.
set -euo pipefail
root=${1:?usage: check-installed-tree.sh ROOT VERSION}
version=${2:?usage: check-installed-tree.sh ROOT VERSION}
id=com.tamrel.desktop

fail() { echo "FAIL: $*" >&2; exit 1; }

expected=(
    usr/bin/tamrel
    usr/bin/tamrel-cli
    usr/libexec/tamrel/tamrel-cli-full
    usr/libexec/tamrel/tamrel-clipboard-keeper
    "usr/share/applications/$id.desktop"
    "usr/share/metainfo/$id.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$id.svg"
    usr/share/doc/tamrel-desktop/copyright
    usr/share/doc/tamrel-desktop/changelog.gz
    usr/libexec/tamrel/tamrel-browser-host
    etc/chromium/native-messaging-hosts/com.tamrel.desktop.browser.json
    etc/opt/chrome/native-messaging-hosts/com.tamrel.desktop.browser.json
    usr/lib/mozilla/native-messaging-hosts/com.tamrel.desktop.browser.json
    usr/share/tamrel/browser/manifest.json
)
# Each program's manual page, compressed, and its completions.
for program in tamrel tamrel-cli; do
    expected+=("usr/share/man/man1/$program.1.gz" "usr/share/bash-completion/completions/$program"
        "usr/share/zsh/vendor-completions/_$program" "usr/share/fish/vendor_completions.d/$program.fish")
done
sizes=(16 22 24 32 48 64 128 256 512)
for size in "${sizes[@]}"; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for path in "${expected[@]}"; do
    [ -f "$root/$path" ] || fail "$path is missing"
done
programs=(usr/bin/tamrel usr/bin/tamrel-cli usr/libexec/tamrel/tamrel-cli-full usr/libexec/tamrel/tamrel-clipboard-keeper
    usr/libexec/tamrel/tamrel-browser-host)
for program in "${programs[@]}"; do
    [ -x "$root/$program" ] || fail "$program is not executable"
done

# Nothing else in the user's system: no development server, nothing outside the program and data folders
# and the folders where the browsers look for native-messaging hosts.
stray=$(cd "$root" && find . -type f ! -path './usr/bin/*' ! -path './usr/libexec/tamrel/*' ! -path './usr/share/*' \
    ! -path './var/lib/dpkg/*' ! -path './etc/chromium/native-messaging-hosts/*' \
    ! -path './etc/opt/chrome/native-messaging-hosts/*' ! -path './usr/lib/mozilla/native-messaging-hosts/*' |
    sed 's|^\./||')
[ -z "$stray" ] || fail "files outside the program, data and native-messaging folders: $stray"

# The browsers' manifests name the installed host and only our extension: for Chromium the id its public
# key gives (the first 32 hex digits of the key's SHA-256, 0-f written a-p), for Firefox the manifest's id.
python3 - "$root" <<'PYTHON' || fail "the native-messaging manifests do not match the installed host and extension"
import base64, hashlib, json, sys
root = sys.argv[1]
extension = json.load(open(f"{root}/usr/share/tamrel/browser/manifest.json"))
digest = hashlib.sha256(base64.b64decode(extension["key"], validate=True)).hexdigest()[:32]
chromium_id = digest.translate(str.maketrans("0123456789abcdef", "abcdefghijklmnop"))
gecko_id = extension["browser_specific_settings"]["gecko"]["id"]
folders = {
    "etc/chromium/native-messaging-hosts": ("allowed_origins", [f"chrome-extension://{chromium_id}/"]),
    "etc/opt/chrome/native-messaging-hosts": ("allowed_origins", [f"chrome-extension://{chromium_id}/"]),
    "usr/lib/mozilla/native-messaging-hosts": ("allowed_extensions", [gecko_id]),
}
for folder, (field, allowed) in folders.items():
    manifest = json.load(open(f"{root}/{folder}/com.tamrel.desktop.browser.json"))
    assert manifest["name"] == "com.tamrel.desktop.browser", manifest
    assert manifest["type"] == "stdio", manifest
    assert manifest["path"] == "/usr/libexec/tamrel/tamrel-browser-host", manifest
    assert manifest[field] == allowed, (folder, manifest[field], allowed)
    print(f"{folder}: {field} {allowed}")
PYTHON
devserver_files=$(cd "$root" && find . -name '*devserver*')
[ -z "$devserver_files" ] || fail "the development server or its documentation is installed: $devserver_files"
uncompressed_pages=$(cd "$root" && find . -path './usr/share/man/*' -type f ! -name '*.gz')
[ -z "$uncompressed_pages" ] || fail "manual pages not compressed: $uncompressed_pages"
for page in "$root"/usr/share/man/man1/*.gz "$root/usr/share/doc/tamrel-desktop/changelog.gz"; do
    gzip -t "$page" || fail "$page is not a gzip file"
done

# Each PNG holds the size its folder names (width and height from the IHDR chunk).
for size in "${sizes[@]}"; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    read -r w3 w2 w1 w0 h3 h2 h1 h0 < <(od -An -tu1 -j16 -N8 "$png")
    width=$(((w3 << 24) | (w2 << 16) | (w1 << 8) | w0))
    height=$(((h3 << 24) | (h2 << 16) | (h1 << 8) | h0))
    [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] || fail "$png is ${width}x${height}, not ${size}x${size}"
done

# The entry starts a program the tree installs; desktop entry, metainfo and icon agree with each other.
exec_line=$(grep -m1 '^Exec=' "$root/usr/share/applications/$id.desktop")
exec_program=${exec_line#Exec=}
exec_program=${exec_program%% *}
[ -x "$root/usr/bin/$exec_program" ] || fail "Exec names $exec_program, which is not installed"
desktop-file-validate "$root/usr/share/applications/$id.desktop" >/dev/null || fail "desktop-file-validate"
appstreamcli validate-tree --no-net "$root/usr" >/dev/null || fail "appstreamcli validate-tree"

# Every library the programs link is found on this system.
for program in "${programs[@]}"; do
    if ldd "$root/$program" | grep -q 'not found'; then
        ldd "$root/$program" | grep 'not found' >&2
        fail "$program links a library this system lacks"
    fi
done

# The programs answer --version from the installed tree, without a display, keyring or existing profile.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
run_installed() {
    env -i PATH=/usr/bin:/bin HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen \
        timeout 20 "$@" </dev/null 2>&1
}
for program in tamrel tamrel-cli; do
    output=$(run_installed "$root/usr/bin/$program" --version) || fail "$program --version failed: $output"
    [[ "$output" == *"$version"* ]] || fail "$program --version answered '$output', not version $version"
    echo "$program --version: $output"
done
# The host answers a browser's message from the installed tree; no application runs here.
answer=$(printf '\x18\x00\x00\x00{"id":1,"call":"status"}' |
    env -i XDG_RUNTIME_DIR="$scratch/runtime" timeout 20 "$root/usr/libexec/tamrel/tamrel-browser-host" | tail -c +5)
[ "$answer" = '{"error":"no_application","id":1,"ok":false}' ] || fail "tamrel-browser-host answered '$answer'"
echo "tamrel-browser-host: $answer"
echo "installed tree under $root: OK"
