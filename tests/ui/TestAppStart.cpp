// The application under Xvfb: the host's window showing the root, the splash until the engine is ready and
// then the sign-in screen, in either language; and the real executable starting as a single instance.

#include "host/HostApplication.h"
#include "ui/context/PreferenceStore.h"
#include "ui/shell/AppRoot.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using tamrel::host::HostApplication;
using tamrel::ui::AppRoot;
using tamrel::ui::PreferenceStore;
using tamrel::ui::Screen;

// The first test runs the host inside this process, where widgets can be inspected; the others
// start built executables and judge them by exit code, output and the files they make. m_home
// holds the files and runtime folders they use and is removed with the object.
class TestAppStart : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    // Setting the variable in this process is enough for the child processes too: their
    // environments start as copies of this one.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    }

    void windowShowsSplashThenSignIn_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QString>("loading");
        QTest::newRow("ar") << "ar" << Qt::RightToLeft << QStringLiteral(u"جارٍ التحميل…");
        QTest::newRow("en") << "en" << Qt::LeftToRight << "Loading…";
    }

    // The window is built in this process rather than by the executable, so the current screen and
    // its child widgets can be read directly.
    void windowShowsSplashThenSignIn()
    {
        QFETCH(QString, language);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QString, loading);
        // The preference has to be stored before the root is built, because nothing below passes
        // the language on.
        PreferenceStore::setValue(QStringLiteral("tamrel.language"), language);
        HostApplication host(m_home.filePath(QStringLiteral("instance")));
        AppRoot* root = nullptr;
        // The root needs the running host's commands, events and http, so it is made in the
        // callback, and the captured pointer keeps it reachable for the checks. The window owns it
        // as its central widget, which is why the test does not delete it.
        QCOMPARE(host.start([&root](HostApplication& running) {
            root = new AppRoot(running.commands(), running.events(), running.http());
            return root;
        }),
                 HostApplication::Start::Running);
        QVERIFY(QTest::qWaitForWindowExposed(host.window()));
        QCOMPARE(host.window()->centralWidget(), root);
        QCOMPARE(host.window()->windowTitle(), QStringLiteral("Tamrel"));
        QCOMPARE(QGuiApplication::layoutDirection(), direction);

        // The splash stands until the engine is ready: the logo block over `loading`, centred.
        if (root->screen() == Screen::Splash) {
            // An engine that got ready early has already replaced the splash, so these checks
            // apply only when it is still there. The wait for the sign-in screen below holds
            // either way.
            const auto* status = root->screenWidget()->findChild<QLabel*>(QStringLiteral("loading"));
            QVERIFY(status);
            QCOMPARE(status->text(), loading);
            // Only the horizontal centre is compared, in the root's coordinates. With a root 1100
            // wide the middle is 550, so a label centred anywhere from 531 to 569 passes.
            QVERIFY(qAbs(status->mapTo(root, status->rect().center()).x() - root->width() / 2) < 20);
        }
        QTRY_COMPARE_WITH_TIMEOUT(root->screen(), Screen::SignIn, 20000);
        QVERIFY(root->screenWidget()->findChild<QWidget*>(QStringLiteral("email")));
    }

    // Without any display: every option must be answered before the window system would abort the process.
    void answersEveryOptionWithoutADisplay_data()
    {
        // The out and err texts are compared as beginnings of the output, so the version number
        // after "tamrel " is not pinned down.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("-V") << QStringList{QStringLiteral("-V")} << 0 << QStringLiteral("tamrel ") << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << QStringLiteral("tamrel ")
                                   << QString();
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << 2 << QString()
                                        << QStringLiteral("tamrel: unknown option --frobnicate\n");
        // The word fusion belongs to -style and must be skipped as its value; the complaint has to
        // name -x, not fusion.
        QTest::newRow("unknown option after one of Qt's")
            << QStringList{QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("-x")} << 2 << QString()
            << QStringLiteral("tamrel: unknown option -x\n");
        QTest::newRow("Qt's option without its value") << QStringList{QStringLiteral("-platform")} << 2 << QString()
                                                       << QStringLiteral("tamrel: -platform needs a value\n");
        QTest::newRow("--ca-file without its value") << QStringList{QStringLiteral("--ca-file")} << 2 << QString()
                                                     << QStringLiteral("tamrel: --ca-file needs a value\n");
        // A single dash is Qt's spelling, and this option is not Qt's.
        QTest::newRow("-ca-file") << QStringList{QStringLiteral("-ca-file"), QStringLiteral("x.pem")} << 2 << QString()
                                  << QStringLiteral("tamrel: unknown option -ca-file\n");
    }

    void answersEveryOptionWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes as well, since it could select a platform that needs no display and
        // the program would then start even without an early answer.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TAMREL_EXECUTABLE), arguments);
        QVERIFY(process.waitForFinished(30000));
        // An abort by the window system ends in a crash exit, for which the exit code means
        // nothing, so the kind of exit is checked first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), status);
        QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).startsWith(out));
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).startsWith(err));
    }

    // A certificate file that cannot be used stops the start with the reason, before any window.
    void refusesAnUnusableCaFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("err");
        // This file is never created. The expected text has no line end, unlike the other rows,
        // which works because the test looks for it anywhere in the output.
        const QString missing = m_home.filePath(QStringLiteral("missing.pem"));
        QTest::newRow("missing") << QStringList{QStringLiteral("--ca-file"), missing}
                                 << QStringLiteral("tamrel: --ca-file %1: No such file").arg(missing);
        const QString notPem = m_home.filePath(QStringLiteral("not.pem"));
        QFile file(notPem);
        // The file exists and can be read, so the refusal must come from its content. It is closed
        // before the row is added, which puts the text on disk before the executable opens it.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a certificate\n") > 0);
        file.close();
        QTest::newRow("no certificate, as --ca-file=FILE")
            << QStringList{QStringLiteral("--ca-file=") + notPem}
            << QStringLiteral("tamrel: --ca-file %1: holds no PEM certificate\n").arg(notPem);
        QTest::newRow("a folder") << QStringList{QStringLiteral("--ca-file"), m_home.path()}
                                  << QStringLiteral("tamrel: --ca-file %1: not a regular file\n").arg(m_home.path());
    }

    void refusesAnUnusableCaFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, err);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A separate runtime folder makes the last check meaningful: no other instance could have
        // put anything there.
        const QString runtime = m_home.filePath(QStringLiteral("ca-runtime"));
        QVERIFY(QDir().mkpath(runtime));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TAMREL_EXECUTABLE), arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
        // The whole error output becomes the failure message, so a mismatch shows what the program
        // really said.
        const QString said = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(said.contains(err), qPrintable(said));
        // A running application keeps its browser socket in this folder, so its absence shows that
        // the start stopped before that point.
        QVERIFY(!QFileInfo::exists(runtime + QStringLiteral("/com.tamrel.desktop")));
    }

    void executableStartsOnceAndHandsOver()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString runtime = m_home.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // The name ends in the user's number: for user 1000 it is com.tamrel.desktop-1000 inside
        // the runtime folder.
        const QString socket = QStringLiteral("%1/com.tamrel.desktop-%2").arg(runtime).arg(::getuid());

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(TAMREL_EXECUTABLE));
        QVERIFY(first.waitForStarted());
        // The second process may start only once this socket exists. Started earlier, it could
        // find nobody to hand over to and become the running instance itself.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 20000);
        QCOMPARE(first.state(), QProcess::Running);

        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(TAMREL_EXECUTABLE));
        // Nobody stops the second process: it must end by itself, with code 0, while the first
        // stays up.
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        // This asks the application to quit, and the wait gives it ten seconds to do so.
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }

    // The running application answers the browsers' host program on its socket.
    void executableServesTheBrowsers()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Sharing a runtime folder with another instance could make this start hand over and exit
        // instead of serving.
        const QString runtime = m_home.filePath(QStringLiteral("browsers-runtime"));
        QVERIFY(QDir().mkpath(runtime));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        QProcess application;
        application.setProcessEnvironment(environment);
        application.start(QStringLiteral(TAMREL_EXECUTABLE));
        QVERIFY(application.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(runtime + QStringLiteral("/com.tamrel.desktop/browser.sock")),
                                 20000);
        // The masked bits must all be clear: reading by group and others, and entering by others.
        // Modes 0700 and 0710 pass, while 0750 fails on the group's read bit.
        QCOMPARE(QFileInfo(runtime + QStringLiteral("/com.tamrel.desktop")).permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());

        QProcess host;
        host.setProcessEnvironment(environment);
        host.start(QStringLiteral(TAMREL_BROWSER_HOST));
        const QByteArray message = "{\"id\":3,\"call\":\"status\"}";
        // The message is preceded by its length in four bytes, lowest first. This one has 24
        // bytes, giving 24, 0, 0, 0; filling only the first byte works for messages of up to 255
        // bytes.
        const char length[4] = {char(message.size()), 0, 0, 0};
        host.write(QByteArray(length, 4) + message);
        // The end of input tells the host program that no further message follows, so it can
        // finish and the wait below can succeed.
        host.closeWriteChannel();
        QVERIFY(host.waitForFinished(20000));
        QCOMPARE(host.exitCode(), 0);
        const QByteArray answer = host.readAllStandardOutput();
        // The first four bytes are the answer's own length. The rest is compared byte for byte, so
        // the order of the keys counts, and the id 3 must come back from the request.
        QCOMPARE(answer.mid(4),
                 QByteArray("{\"id\":3,\"ok\":true,\"result\":{\"paired\":false,\"state\":\"signed-out\"}}"));

        application.terminate();
        QVERIFY(application.waitForFinished(10000));
    }
};

QTEST_MAIN(TestAppStart)
#include "TestAppStart.moc"
