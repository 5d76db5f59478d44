// Start-up of the host under Xvfb: the window, closing to hidden or minimised, the second launch, quitting.

#include "host/AppConfig.h"
#include "host/CloseBehaviour.h"
#include "host/HostApplication.h"
#include "host/MainWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using tamrel::host::AppConfig;
using tamrel::host::HostApplication;
using tamrel::host::MainWindow;
using tamrel::host::StartupError;

namespace {

QWidget* makePage(HostApplication&)
{
    return new QLabel(QStringLiteral("page"));
}

} // namespace

// Hosts live on the stack of the test that makes them, so one test's host is destroyed before the
// next test begins. Only the socket folder outlasts a single test.
class TestHostApplication : public QObject
{
    Q_OBJECT

    QTemporaryDir m_sockets;
    // The tag decides which hosts meet: two given the same path count as launches of one
    // application. Each test therefore needs a tag of its own, and secondLaunchShowsTheFirstWindow
    // uses one tag twice on purpose.
    QString socket(const QString& tag) const { return m_sockets.filePath(tag); }

private Q_SLOTS:
    void windowAndCommandsAfterStart()
    {
        HostApplication host(socket(QStringLiteral("window")));
        QCOMPARE(host.start(makePage), HostApplication::Start::Running);
        MainWindow* window = host.window();
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("main"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Tamrel"));
        QCOMPARE(window->size(), QSize(1100, 760));
        QCOMPARE(window->minimumSize(), QSize(380, 560));
        QVERIFY(window->isVisible());
        // The cast gives null for any other widget type, so this shows that the label from
        // makePage became the central widget.
        QVERIFY(qobject_cast<QLabel*>(window->centralWidget()));
        // The page's navigation is the only menu: no native menu bar, untranslated beside it.
        QVERIFY(!window->findChild<QMenuBar*>());
        // Exactly the thirteen commands of the page-host contract.
        QStringList names = host.commands().names();
        // Sorted so that the comparison depends on which commands exist and not on the order in
        // which names() lists them.
        names.sort();
        QCOMPARE(
            names,
            (QStringList{QStringLiteral("cache_delete"), QStringLiteral("cache_read"), QStringLiteral("cache_write"),
                         QStringLiteral("clipboard_copy"), QStringLiteral("hello_available"),
                         QStringLiteral("hello_create"), QStringLiteral("hello_sign"), QStringLiteral("store_delete"),
                         QStringLiteral("store_get"), QStringLiteral("store_set"), QStringLiteral("tray_labels"),
                         QStringLiteral("update_check"), QStringLiteral("update_install")}));
        // The window closes to the tray, never ending the process by itself.
        QVERIFY(!QApplication::quitOnLastWindowClosed());
    }

    // Plain Xvfb has no notification area: the host's own window must then stay reachable after a close.
    void closingKeepsTheWindowReachableAndShowingRestores()
    {
        HostApplication host(socket(QStringLiteral("close")));
        QCOMPARE(host.start(makePage), HostApplication::Start::Running);
        MainWindow* window = host.window();
        // Kept from before the close, so the later comparison proves that the same page object
        // survives instead of being rebuilt.
        QWidget* page = window->centralWidget();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // QWidget::close() returns false when the close event is refused, which is the expected
        // result whether the window hides or minimises.
        QVERIFY(!window->close());
        // The outcome depends on the session running the test, so both are accepted here.
        // closingFollowsTheNotificationArea forces each one.
        if (tamrel::host::systemTrayAvailable()) {
            QVERIFY(!window->isVisible());
        } else {
            QVERIFY(window->isVisible());
            QVERIFY(window->isMinimized());
        }
        QCOMPARE(window->centralWidget(), page);

        // showMainWindow() is tried from three starting points: as the close left the window,
        // explicitly hidden, and minimised.
        host.showMainWindow();
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
        window->hide();
        host.showMainWindow();
        QVERIFY(window->isVisible());
        window->showMinimized();
        host.showMainWindow();
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
    }

    void closingFollowsTheNotificationArea_data()
    {
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("tray present: hide") << true << true;
        QTest::newRow("no tray: minimise") << false << false;
    }

    void closingFollowsTheNotificationArea()
    {
        QFETCH(bool, trayAvailable);
        QFETCH(bool, hidden);
        bool available = trayAvailable;
        // The window is built without a host, and the callback replaces the real tray check. It
        // captures `available` by reference, so changing the variable later changes the next
        // answer.
        MainWindow window(nullptr, [&available] { return available; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(!window.close());
        // Qt still reports a minimised window as visible. With a tray both values are false;
        // without one both are true.
        QCOMPARE(window.isVisible(), !hidden);
        QCOMPARE(window.isMinimized(), !hidden);
        // Asked at each close: a panel that appears later changes the next one.
        window.showMainWindow();
        // The second close must do the opposite of the first. In the "tray present" row the window
        // hid at first, now minimises, and so isVisible() equals `hidden`, which is true.
        available = !trayAvailable;
        QVERIFY(!window.close());
        QCOMPARE(window.isVisible(), hidden);
    }

    void secondLaunchShowsTheFirstWindow()
    {
        HostApplication first(socket(QStringLiteral("second")));
        QCOMPARE(first.start(makePage), HostApplication::Start::Running);
        // Hidden first, so that its becoming visible again can only come from the second launch.
        first.window()->hide();

        bool pageMade = false;
        HostApplication second(socket(QStringLiteral("second")));
        const auto started = second.start([&pageMade](HostApplication& host) {
            pageMade = true;
            return makePage(host);
        });
        // The second host must stop before building anything: no window, and a page factory that
        // was not called.
        QCOMPARE(started, HostApplication::Start::HandedOver);
        QVERIFY(!second.window());
        QVERIFY(!pageMade);
        // Both hosts share this thread, so the first one needs the event loop to run before it can
        // react. QTRY_VERIFY runs it while it polls.
        QTRY_VERIFY(first.window()->isVisible());
    }

    void startFailsWithoutTheSingleInstanceSocket()
    {
        // No socket can be made in a folder that does not exist.
        HostApplication nowhere(m_sockets.filePath(QStringLiteral("missing/folder/socket")));
        try {
            nowhere.start(makePage);
            // Reached only if start() returns normally; QFAIL records the failure and leaves the
            // test.
            QFAIL("started without a single-instance socket");
        } catch (const StartupError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("error while running Tamrel"));
        }
    }

    void originCheck_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("valid");
        QTest::newRow("host and port") << "https://127.0.0.1:8443" << true;
        QTest::newRow("name") << "https://vault.example" << true;
        QTest::newRow("http") << "http://vault.example" << false;
        QTest::newRow("trailing slash") << "https://vault.example/" << false;
        QTest::newRow("path") << "https://vault.example/api" << false;
        QTest::newRow("user") << "https://me@vault.example" << false;
        QTest::newRow("query") << "https://vault.example?x" << false;
        QTest::newRow("upper case") << "https://Vault.example" << false;
        QTest::newRow("empty") << "" << false;
    }

    void originCheck()
    {
        QFETCH(QString, origin);
        QFETCH(bool, valid);
        QCOMPARE(AppConfig::isHttpsOrigin(origin), valid);
    }

    void quitShortcutLocksThenExits()
    {
        HostApplication host(socket(QStringLiteral("quit")));
        QCOMPARE(host.start(makePage), HostApplication::Start::Running);
        host.showMainWindow();
        // Qt matches a window's shortcuts only while that window is active, so the key press must
        // not be sent earlier.
        QVERIFY(QTest::qWaitForWindowActive(host.window()));
        QStringList reasons;
        connect(&host.events(), &tamrel::host::HostEvents::lock, this,
                [&reasons](const QString& reason) { reasons.append(reason); });

        // Queued so that the key arrives once exec() is running; a quit requested before the loop
        // starts would not end it.
        QTimer::singleShot(0, host.window(),
                           [&host] { QTest::keyClick(host.window(), Qt::Key_Q, Qt::ControlModifier); });
        // Exit code 99 makes the comparison with 0 fail, where the test would otherwise hang.
        QTimer::singleShot(10000, [] { QCoreApplication::exit(99); }); // only if Ctrl+Q did nothing
        QCOMPARE(QApplication::exec(), 0);
        // Exactly one lock signal, with the reason "quit", must have been delivered by the time
        // the event loop has ended.
        QCOMPARE(reasons, QStringList{QStringLiteral("quit")});
    }
};

QTEST_MAIN(TestHostApplication)
#include "TestHostApplication.moc"
