// The application as a native Wayland client (run under tests/package/with-weston.sh): Qt's Wayland plugin
// loads, the compositor maps the window, the executable keeps running, and the X11 shortcut stays away.

#include "host/GlobalShortcut.h"
#include "host/HostApplication.h"
#include "host/HostEvents.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using tamrel::host::HostApplication;

class TestWaylandStart : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    }

    void compositorShowsTheWindow()
    {
        HostApplication host(m_home.filePath(QStringLiteral("instance")));
        QCOMPARE(host.start([](HostApplication&) { return new QLabel(QStringLiteral("Tamrel")); }),
                 HostApplication::Start::Running);
        // Exposed only once the compositor has configured the surface and accepted a frame.
        QVERIFY(QTest::qWaitForWindowExposed(host.window(), 20000));
        QCOMPARE(host.window()->windowTitle(), QStringLiteral("Tamrel"));
    }

    void x11ShortcutIsSilentlyAbsent()
    {
        tamrel::host::HostEvents events;
        bool shown = false;
        const tamrel::host::GlobalShortcut shortcut(events, [&shown] { shown = true; });
        QVERIFY(!shortcut.isRegistered());
        QVERIFY(!shown);
    }

    void executableRunsOnWayland()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        QProcess application;
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::ForwardedChannels);
        application.start(QStringLiteral(TAMREL_EXECUTABLE));
        QVERIFY(application.waitForStarted());
        // The single-instance socket appears once the window is built; the process must then stay up.
        const QString socket =
            QStringLiteral("%1/com.tamrel.desktop-%2").arg(qEnvironmentVariable("XDG_RUNTIME_DIR")).arg(::getuid());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 20000);
        QVERIFY(!application.waitForFinished(2000));
        QCOMPARE(application.state(), QProcess::Running);
        application.terminate();
        QVERIFY(application.waitForFinished(10000));
    }
};

QTEST_MAIN(TestWaylandStart)
#include "TestWaylandStart.moc"
