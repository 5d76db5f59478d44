#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QList>
#include <QObject>

#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace tamrel::host {

class HostEvents;

// The system-wide shortcut Ctrl+Shift+Space: an X11 key grab on the root window (also with Caps Lock and
// Num Lock on). A press shows the main window, then sends "tamrel://shortcut"; holding the keys counts as
// one press and the release does nothing. Without an X11 connection (Wayland, offscreen) or when another
// program owns the combination, the shortcut is silently absent. Main thread only.
class GlobalShortcut : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // `events` must outlive this object; the QGuiApplication must exist. Registers the grab at once.
    GlobalShortcut(HostEvents& events, std::function<void()> showMainWindow, QObject* parent = nullptr);
    // Releases the grab.
    ~GlobalShortcut() override;

    // Whether the shortcut is in place.
    bool isRegistered() const { return !m_keycodes.isEmpty(); }

    // Sees every X event of the application; takes only the shortcut's key events on the root window.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void grab();
    void ungrab();

    HostEvents& m_events;
    std::function<void()> m_showMainWindow;
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    QList<std::uint8_t> m_keycodes;
    bool m_held = false;
    std::uint32_t m_lastRelease = 0;
};

} // namespace tamrel::host
