#include "host/GlobalShortcut.h"

#include "host/HostEvents.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace tamrel::host {
namespace {

constexpr xcb_keysym_t kSpace = 0x0020;
constexpr std::uint16_t kModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
// Caps Lock and Num Lock (Mod2 on every common keymap) change the reported state but not the intent.
constexpr std::uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr std::uint16_t kIgnored = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
// The state also carries pointer buttons and the keyboard group above the eight modifier bits.
constexpr std::uint16_t kModifierBits = 0xff;

xcb_connection_t* x11Connection()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    // Offscreen offers the interface too, without a connection.
    const auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

GlobalShortcut::GlobalShortcut(HostEvents& events, std::function<void()> showMainWindow, QObject* parent)
    : QObject(parent), m_events(events), m_showMainWindow(std::move(showMainWindow))
{
    grab();
    if (isRegistered())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalShortcut::~GlobalShortcut()
{
    if (!isRegistered() || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    ungrab();
}

void GlobalShortcut::grab()
{
    m_connection = x11Connection();
    if (!m_connection || xcb_connection_has_error(m_connection))
        return;
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    m_root = xcb_setup_roots_iterator(setup).data->root;

    using Symbols = std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)>;
    const Symbols symbols(xcb_key_symbols_alloc(m_connection), &xcb_key_symbols_free);
    if (!symbols)
        return;
    const std::unique_ptr<xcb_keycode_t, decltype(&std::free)> keycodes(
        xcb_key_symbols_get_keycode(symbols.get(), kSpace), &std::free);
    if (!keycodes)
        return;

    // Asynchronous grabs on the root window: the keys reach us whichever window has the focus, and the
    // focused application does not see them.
    QList<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t* code = keycodes.get(); *code != XCB_NO_SYMBOL; ++code) {
        m_keycodes.append(*code);
        for (const std::uint16_t variant : kLockVariants)
            cookies.append(xcb_grab_key_checked(m_connection, 0, m_root, kModifiers | variant, *code,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            refused = true; // BadAccess: another client holds the combination
            std::free(error);
        }
    }
    if (refused) {
        // No half shortcut: release the variants that were granted.
        ungrab();
        m_keycodes.clear();
    }
}

void GlobalShortcut::ungrab()
{
    for (const std::uint8_t code : std::as_const(m_keycodes)) {
        for (const std::uint16_t variant : kLockVariants)
            xcb_ungrab_key(m_connection, code, m_root, kModifiers | variant);
    }
    xcb_flush(m_connection);
}

bool GlobalShortcut::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != QByteArrayLiteral("xcb_generic_event_t"))
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // A release has the same layout as a press.
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    if (key->event != m_root || !m_keycodes.contains(key->detail))
        return false;
    if (type == XCB_KEY_RELEASE) {
        // Matched without the modifiers: they may have been let go first.
        m_held = false;
        m_lastRelease = key->time;
        return true;
    }
    if ((key->state & kModifierBits & ~kIgnored) != kModifiers)
        return false;
    // Auto-repeat: presses without a release in between (detectable auto-repeat), or a release and a
    // press with the same timestamp (the classic kind). Either is the key still held.
    const bool repeat = m_held || (m_lastRelease != 0 && key->time == m_lastRelease);
    m_held = true;
    if (repeat)
        return true;
    m_showMainWindow();
    m_events.emitShortcut();
    return true;
}

} // namespace tamrel::host

#include "moc_GlobalShortcut.cpp"
