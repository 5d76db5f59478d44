# The Debian package, built by `cpack --preset package` (scripts/package). Library dependencies come from
# dpkg-shlibdeps; what the programs load at run time without linking is listed by hand.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tamrel-desktop")
set(CPACK_PACKAGE_VENDOR "Morvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tamrel — zero-knowledge password manager (desktop)")
# CPack indents every line after the first; Debian wants them under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Tamrel keeps logins, payment cards and bank accounts in a vault that is
encrypted on this computer before it reaches the server; the master password
never leaves the machine. The vault locks itself when idle, on sleep and on
screen lock, and opens from an encrypted copy when the server is out of reach.
This package holds the desktop application, the tamrel-cli command line and
the browser extension's native-messaging host.
Its updates come from the package manager.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TAMREL_HOMEPAGE_URL}")
set(CPACK_PACKAGE_CONTACT "Tamrel maintainers <packages@${TAMREL_WEBSITE_HOST}>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Platform plugins, the TLS backend and the SVG icon engine ship with the Qt libraries dpkg-shlibdeps finds.
# The keychain library opens libsecret at run time rather than linking it, and needs a Secret Service
# (any implementation) on the session bus; Wayland sessions use Qt's Wayland plugin when it is present.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc, qt6-wayland")
# The browsers' manifests in /etc are the administrator's to change: dpkg keeps their edits.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/dist/conffiles")

include(CPack)
