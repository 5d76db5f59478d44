/*
 * Tests a global Ctrl+Shift+Space shortcut, from its key grabs on the X server to the callback and
 * signal a press sets off. The callback and the signal append to one log, so a test can check
 * their order as well as their number. Presses arrive either as real input made by xdotool or as
 * hand-built events passed straight to the native event filter. A second X client supplies the
 * keycodes and root window for those events and holds or tries competing grabs. Three tests need
 * the xcb platform and one the offscreen platform; elsewhere they skip.
 */
#include "host/GlobalShortcut.h"
#include "host/HostEvents.h"

#include <QGuiApplication>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

using namespace tamrel::host;

namespace {

// Shift is 1 and Control is 4, so the mask is 5. Tests OR further bits into it to build the
// variants.
constexpr std::uint16_t kCtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

// The parts of an X key event that the sequence tests vary. press() and release() fill it by
// position, so the order of the fields matters.
struct KeyEvent
{
    bool press = true;
    std::uint16_t state = kCtrlShift;
    // Stands in for the server time. A release and a press with equal times form an auto-repeat
    // pair.
    xcb_timestamp_t time = 0;
    // False sends the event to another window id, as if it were ordinary typing and not the root
    // window grab.
    bool onRoot = true;
};
using KeyEvents = QList<KeyEvent>;

KeyEvent press(xcb_timestamp_t time, std::uint16_t state = kCtrlShift, bool onRoot = true)
{
    return {true, state, time, onRoot};
}

KeyEvent release(xcb_timestamp_t time, std::uint16_t state = kCtrlShift)
{
    return {false, state, time, true};
}

// A client of its own on the same display, to hold grabs the way another program would.
class OtherClient
{
public:
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr))
    {
        // Returning here leaves root at 0 and spaceKeycodes empty. xcb_connect returns an object
        // even on failure, so the destructor still has one to disconnect.
        if (xcb_connection_has_error(m_connection))
            return;
        root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0x0020);
        // One keysym can sit on several keycodes. The list ends with XCB_NO_SYMBOL and is null if
        // no key carries the symbol, hence both tests in the condition. The caller owns the list
        // and frees it below.
        for (xcb_keycode_t* code = codes; code && *code != XCB_NO_SYMBOL; ++code)
            spaceKeycodes.append(*code);
        std::free(codes);
        xcb_key_symbols_free(symbols);
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    // An empty keycode list counts as not connected, because grab() would then loop over nothing
    // and report success.
    bool isConnected() const { return !xcb_connection_has_error(m_connection) && !spaceKeycodes.isEmpty(); }

    // Whether the server granted Ctrl+Shift+Space with `extra` modifiers on the root window.
    bool grab(std::uint16_t extra)
    {
        // A refusal does not stop the loop, so after a false result the grabs on other keycodes
        // may still be held. They last until this client disconnects.
        bool granted = true;
        for (const xcb_keycode_t code : std::as_const(spaceKeycodes)) {
            // The checked form keeps a refusal for xcb_request_check, which waits for the server's
            // verdict. With XCB_MOD_MASK_LOCK as extra, the modifiers asked for are 5 | 2 = 7.
            const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 0, root, kCtrlShift | extra, code,
                                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
                granted = false;
                std::free(error);
            }
        }
        return granted;
    }

    xcb_window_t root = 0;
    QList<xcb_keycode_t> spaceKeycodes;

private:
    xcb_connection_t* m_connection;
};

} // namespace

// Lets a list of events be a test data column and be read back with QFETCH.
Q_DECLARE_METATYPE(KeyEvents)

class TestGlobalShortcut : public QObject
{
    Q_OBJECT

    std::unique_ptr<HostEvents> m_events;
    QStringList m_log;
    QString m_toggledLock; // a lock key to press again in cleanup

    // The callback and the event source both reach into this object. Each test keeps the result in
    // a local variable, which is gone before cleanup() resets m_events.
    std::unique_ptr<GlobalShortcut> shortcut()
    {
        return std::make_unique<GlobalShortcut>(*m_events, [this] { m_log.append(QStringLiteral("show")); });
    }

    static bool onX11() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

    static bool xdotool(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        // waitForFinished() also returns false when the program could not be started, so a machine
        // without xdotool fails here. The exit code has meaning only after a normal exit.
        return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

private Q_SLOTS:
    void init()
    {
        // Runs before each data row as well as each test, so no log entry or signal connection
        // carries over.
        m_log.clear();
        m_events = std::make_unique<HostEvents>();
        connect(m_events.get(), &HostEvents::shortcut, this, [this] { m_log.append(QStringLiteral("shortcut")); });
    }

    void cleanup()
    {
        // The lock state lives in the X server and would outlast the test. Undoing it here also
        // covers a test that returned early on a failed check.
        if (!m_toggledLock.isEmpty())
            xdotool({QStringLiteral("key"), m_toggledLock});
        m_toggledLock.clear();
        m_events.reset();
    }

    void pressShowsWindowOnce_data()
    {
        QTest::addColumn<QString>("lockKey");
        QTest::newRow("plain") << QString();
        QTest::newRow("caps lock on") << QStringLiteral("Caps_Lock");
        QTest::newRow("num lock on") << QStringLiteral("Num_Lock");
    }

    // Real key presses through the X server: each press shows the window, then sends the event; a release
    // sends nothing.
    void pressShowsWindowOnce()
    {
        if (!onX11())
            QSKIP("needs an X11 display");
        QFETCH(QString, lockKey);
        const std::unique_ptr<GlobalShortcut> registered = shortcut();
        QVERIFY(registered->isRegistered());
        if (!lockKey.isEmpty()) {
            QVERIFY(xdotool({QStringLiteral("key"), lockKey}));
            // Noted only after the key press succeeded, so cleanup() never switches on a lock that
            // was not touched.
            m_toggledLock = lockKey;
        }
        const QString keys = QStringLiteral("ctrl+shift+space");
        QVERIFY(xdotool({QStringLiteral("keydown"), keys}));
        // The key is still held down here, so both entries must come from the press alone.
        QTRY_COMPARE(m_log, (QStringList{QStringLiteral("show"), QStringLiteral("shortcut")}));
        QVERIFY(xdotool({QStringLiteral("keyup"), keys}));
        QVERIFY(xdotool({QStringLiteral("key"), keys}));
        // The whole log is compared: an entry caused by the keyup would stand before the second
        // pair and spoil the match.
        QTRY_COMPARE(m_log, (QStringList{QStringLiteral("show"), QStringLiteral("shortcut"), QStringLiteral("show"),
                                         QStringLiteral("shortcut")}));
    }

    void keySequences_data()
    {
        QTest::addColumn<KeyEvents>("events");
        QTest::addColumn<int>("presses");
        // With detectable auto-repeat the server sends repeated presses and no release between
        // them, so only the first press counts.
        QTest::newRow("held, detectable auto-repeat") << KeyEvents{press(1), press(2), press(3), release(4)} << 1;
        // Classic auto-repeat sends a release and a press with the same time, here at 5 and 9.
        // These pairs must not count as new presses, which leaves the one at time 1.
        QTest::newRow("held, classic auto-repeat")
            << KeyEvents{press(1), release(5), press(5), release(9), press(9), release(12)} << 1;
        QTest::newRow("pressed twice") << KeyEvents{press(1), release(2), press(3), release(4)} << 2;
        // The release carries state 0 because the modifiers went up first. It must still end the
        // hold, or the press at 3 would pass for a repeat.
        QTest::newRow("modifiers let go before the key") << KeyEvents{press(1), release(2, 0), press(3)} << 2;
        // The state is 5 | 2 | 256 = 263. The lock and button bits must be left out before the
        // comparison with Ctrl+Shift.
        QTest::newRow("caps lock and a mouse button down")
            << KeyEvents{press(1, kCtrlShift | XCB_MOD_MASK_LOCK | XCB_KEY_BUT_MASK_BUTTON_1)} << 1;
        QTest::newRow("without shift") << KeyEvents{press(1, XCB_MOD_MASK_CONTROL)} << 0;
        // Alt adds a modifier that does matter: 5 | 8 = 13 is another shortcut.
        QTest::newRow("with alt as well") << KeyEvents{press(1, kCtrlShift | XCB_MOD_MASK_1)} << 0;
        QTest::newRow("on a window of ours") << KeyEvents{press(1, kCtrlShift, false)} << 0;
    }

    // Auto-repeat and modifier states cannot be produced reliably with xdotool, so the filter gets the events
    // the server would send.
    void keySequences()
    {
        if (!onX11())
            QSKIP("needs an X11 display");
        QFETCH(KeyEvents, events);
        QFETCH(int, presses);
        const OtherClient display;
        QVERIFY(display.isConnected());
        const std::unique_ptr<GlobalShortcut> registered = shortcut();
        QVERIFY(registered->isRegistered());

        for (const KeyEvent& event : std::as_const(events)) {
            xcb_key_press_event_t key{};
            key.response_type = event.press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
            key.detail = display.spaceKeycodes.constFirst();
            key.time = event.time;
            key.root = display.root;
            // root + 1 merely has to differ from the root window id; no such window need exist.
            key.event = event.onRoot ? display.root : display.root + 1;
            key.state = event.state;
            key.same_screen = 1;
            // The direct call skips the event loop, so the counts below are compared at once,
            // without waiting.
            registered->nativeEventFilter(QByteArrayLiteral("xcb_generic_event_t"), &key, nullptr);
        }
        QCOMPARE(m_log.count(QStringLiteral("show")), presses);
        QCOMPARE(m_log.count(QStringLiteral("shortcut")), presses);
    }

    // Another program owns one variant: the shortcut is absent as a whole, holding none of the others.
    void takenByAnotherProgram()
    {
        if (!onX11())
            QSKIP("needs an X11 display");
        // Stays connected to the end of the test, since its grab would go with the connection.
        OtherClient owner;
        QVERIFY(owner.isConnected());
        QVERIFY(owner.grab(XCB_MOD_MASK_LOCK));
        const std::unique_ptr<GlobalShortcut> refused = shortcut();
        QVERIFY(!refused->isRegistered());

        OtherClient newcomer;
        QVERIFY(newcomer.isConnected());
        // The server refuses a key and modifier combination that another client holds. The refused
        // shortcut object is still alive, so these grabs succeed only if it gave back what it had
        // obtained before the refusal.
        QVERIFY(newcomer.grab(0));
        QVERIFY(newcomer.grab(XCB_MOD_MASK_2));
    }

    // Run as TestGlobalShortcutOffscreen: the X11 interface exists there but has no connection.
    void offscreenIsSilentlyAbsent()
    {
        if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
            QSKIP("runs under the offscreen platform only");
        const std::unique_ptr<GlobalShortcut> absent = shortcut();
        QVERIFY(!absent->isRegistered());
        xcb_key_press_event_t key{};
        key.response_type = XCB_KEY_PRESS;
        key.state = kCtrlShift;
        // False means the event is not swallowed, even though its type and modifiers look like the
        // shortcut.
        QVERIFY(!absent->nativeEventFilter(QByteArrayLiteral("xcb_generic_event_t"), &key, nullptr));
        QVERIFY(m_log.isEmpty());
    }
};

QTEST_MAIN(TestGlobalShortcut)
#include "TestGlobalShortcut.moc"
