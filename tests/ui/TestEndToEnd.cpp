// The whole interface against the development server on loopback: sign in with an authenticator code, skip
// the onboarding, lock from the frame, fail once with a wrong master password, then unlock. The root runs
// over the real host services (keyring, cache file, HTTP bridge) exactly as in the application window.

#include "crypto/Totp.h"
#include "host/CacheFile.h"
#include "host/HelloCommands.h"
#include "host/HostCommands.h"
#include "host/HostEvents.h"
#include "host/HttpBridge.h"
#include "host/SecureStoreCommands.h"
#include "tests/support/DevServerFixture.h"
#include "ui/bridge/PreferenceStore.h"
#include "ui/shell/AppRoot.h"
#include "ui/shell/ScreenContext.h"
#include "ui/shell/VaultShell.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tamrel;
using ui::AppRoot;
using ui::Screen;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The host's side as HostApplication registers it, with the HTTP bridge allowed to reach this server only.
struct HostSide
{
    explicit HostSide(test::DevServerFixture& server)
        : http(server.origin(), readFile(QDir(server.caDir()).filePath(QStringLiteral("ca.pem")))),
          store(QStringLiteral("com.tamrel.desktop.test-e2e-%1").arg(QCoreApplication::applicationPid()))
    {
        store.registerCommands(commands);
        cache.registerCommands(commands);
        host::HelloCommands::registerCommands(commands);
    }

    host::HostCommands commands;
    host::HostEvents events;
    host::HttpBridge http;
    host::SecureStoreCommands store;
    host::CacheFile cache;
};

template <typename T> T* find(const AppRoot& root, const char* name)
{
    return root.screenWidget() ? root.screenWidget()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        ui::PreferenceStore::setValue(QStringLiteral("tamrel.language"), QStringLiteral("en"));
    }

    void signInLockAndUnlock()
    {
        test::DevServerFixture server;
        const QByteArray secret = QByteArrayLiteral("12345678901234567890");
        server.addAccount(QStringLiteral("ana@example.test"), [&secret](server::NewAccount& account) {
            account.requireSecondFactor = true;
            account.totpSecret = secret;
        });
        HostSide host(server);
        AppRoot root(host.commands, host.events, host.http, {server.origin(), ui::DictionaryFiles::embedded()});
        root.resize(1100, 760);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));

        // Sign in: email and master password, then the authenticator code, which submits itself.
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::SignIn, 20000);
        QTest::keyClicks(find<QLineEdit>(root, "email"), QStringLiteral("ana@example.test"));
        QTest::keyClicks(find<QLineEdit>(root, "master"), test::DevServerFixture::password());
        QTest::mouseClick(find<QPushButton>(root, "submit"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::SecondFactor, 30000);
        const QString code = crypto::totp::code(secret, QDateTime::currentSecsSinceEpoch());
        QTest::keyClicks(find<QLineEdit>(root, "code"), code);
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::Onboarding, 30000);
        QVERIFY(root.context().storedDeviceId().has_value());

        // The first unlock on this computer greets with the onboarding; skipping it leads to the vault.
        QTest::mouseClick(find<QPushButton>(root, "skip"), Qt::LeftButton);
        QCOMPARE(root.screen(), Screen::VaultFrame);

        // Lock from the sidebar.
        QTRY_VERIFY(find<QPushButton>(root, "lockNow") && find<QPushButton>(root, "lockNow")->isVisible());
        QTest::mouseClick(find<QPushButton>(root, "lockNow"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::Unlock, 5000);

        // A wrong master password keeps the unlock screen and says so.
        QTest::keyClicks(find<QLineEdit>(root, "master"), QStringLiteral("not the password"));
        QTest::mouseClick(find<QPushButton>(root, "submit"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(find<QLabel>(root, "alert") && find<QLabel>(root, "alert")->isVisible(), 30000);
        QCOMPARE(find<QLabel>(root, "alert")->text(), QStringLiteral("Wrong master password."));
        QCOMPARE(root.screen(), Screen::Unlock);

        QTRY_VERIFY(find<QPushButton>(root, "submit"));
        QTest::keyClicks(find<QLineEdit>(root, "master"), test::DevServerFixture::password());
        QTRY_VERIFY(find<QPushButton>(root, "submit")->isEnabled());
        QTest::mouseClick(find<QPushButton>(root, "submit"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::VaultFrame, 30000);
        QVERIFY(!root.context().lastError());
    }
};

QTEST_MAIN(TestEndToEnd)
#include "TestEndToEnd.moc"
