// The whole interface against the development server on loopback, over the real host services (keyring,
// cache file, HTTP bridge, clipboard, tray menu) exactly as in the application window: a sign-in with a lock
// and a wrong master password; the walk a new user takes from the first start to signing out; and the
// offline copy opened when the server has gone away.

#include "bridge/SecureStoreAdapter.h"
#include "crypto/Totp.h"
#include "engine/VaultEngine.h"
#include "host/ClipboardService.h"
#include "host/TrayMenu.h"
#include "tests/support/DevServerFixture.h"
#include "tests/ui/HostFixture.h"
#include "ui/context/PreferenceStore.h"
#include "ui/context/RootContext.h"
#include "ui/context/ScreenContext.h"
#include "ui/item/ItemEditor.h"
#include "ui/shell/AppRoot.h"
#include "ui/shell/VaultShell.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace tamrel;
using ui::AppRoot;
using ui::Screen;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The host's side as HostApplication registers it, with the HTTP bridge allowed to reach this server only, a
// clipboard that clears itself after `clearDelay` (the test's stand-in for 30 seconds) and the tray menu.
struct HostSide
{
    HostSide(test::DevServerFixture& server, const QString& tag,
             std::chrono::milliseconds clearDelay = host::ClipboardService::defaultClearDelay)
        : fixture(QStringLiteral("e2e-") + tag, server.origin(),
                  readFile(QDir(server.caDir()).filePath(QStringLiteral("ca.pem")))),
          clipboard(clearDelay), tray(
                                     fixture.events, [] {}, [] {})
    {
        clipboard.registerCommands(fixture.commands);
        tray.registerCommands(fixture.commands);
    }

    // The application's root over these services, shown at its initial size.
    std::unique_ptr<AppRoot> openWindow(const QString& origin)
    {
        auto root = std::make_unique<AppRoot>(fixture.commands, fixture.events, fixture.http,
                                              AppRoot::Setup{origin, ui::DictionaryFiles::embedded()});
        root->resize(1100, 760);
        root->show();
        if (!QTest::qWaitForWindowExposed(root.get()))
            return nullptr;
        return root;
    }

    test::HostFixture fixture;
    host::ClipboardService clipboard;
    host::TrayMenu tray;
};

template <typename T> T* find(const AppRoot& root, const char* name)
{
    return root.screenWidget() ? root.screenWidget()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Signs in with the authenticator code of `secret` and waits for the first screen after it.
void signIn(AppRoot& root, const QString& email, const QByteArray& secret)
{
    QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::SignIn, 20000);
    QTest::keyClicks(find<QLineEdit>(root, "email"), email);
    QTest::keyClicks(find<QLineEdit>(root, "master"), test::DevServerFixture::password());
    QTest::mouseClick(find<QPushButton>(root, "submit"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::SecondFactor, 30000);
    QTest::keyClicks(find<QLineEdit>(root, "code"), crypto::totp::code(secret, QDateTime::currentSecsSinceEpoch()));
    QTRY_VERIFY_WITH_TIMEOUT(root.screen() != Screen::SecondFactor, 30000);
}

void click(AppRoot& root, const char* name)
{
    QTRY_VERIFY(find<QPushButton>(root, name) && find<QPushButton>(root, name)->isVisible() &&
                find<QPushButton>(root, name)->isEnabled());
    QTest::mouseClick(find<QPushButton>(root, name), Qt::LeftButton);
}

QString text(AppRoot& root, const char* key)
{
    return root.context().dictionary().text(QString::fromLatin1(key));
}

const QByteArray kSecret = QByteArrayLiteral("12345678901234567890");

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
        HostSide host(server, QStringLiteral("lock"));
        const std::unique_ptr<AppRoot> window = host.openWindow(server.origin());
        QVERIFY(window);
        AppRoot& root = *window;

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

    // A new user's way through the application: first start in Arabic, sign-in with an authenticator code,
    // the onboarding, a new login with a generated password, copying it (the clipboard clears itself), a PIN
    // set up in the settings, a lock from the tray menu, the PIN unlock, English, and signing out.
    void newUserWalk()
    {
        test::DevServerFixture server;
        server.addAccount(QStringLiteral("walk@example.test"), [](server::NewAccount& account) {
            account.requireSecondFactor = true;
            account.totpSecret = kSecret;
        });
        ui::PreferenceStore::setValue(QStringLiteral("tamrel.language"), QStringLiteral("ar"));
        ui::PreferenceStore::remove(QStringLiteral("tamrel.onboarded"));
        HostSide host(server, QStringLiteral("walk"), std::chrono::milliseconds(1500));
        const std::unique_ptr<AppRoot> window = host.openWindow(server.origin());
        QVERIFY(window);
        AppRoot& root = *window;

        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::SignIn, 20000);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        signIn(root, QStringLiteral("walk@example.test"), kSecret);

        // Four onboarding pages, then the vault; the flag keeps them from coming back.
        QCOMPARE(root.screen(), Screen::Onboarding);
        for (int page = 1; page < 4; ++page)
            click(root, "next");
        click(root, "start");
        QTRY_COMPARE(root.screen(), Screen::VaultFrame);
        QCOMPARE(ui::PreferenceStore::value(QStringLiteral("tamrel.onboarded")), QStringLiteral("1"));

        // A new login with a generated password.
        ui::VaultShell* shell = root.vaultShell();
        click(root, "add");
        QTRY_VERIFY(shell->findChild<QLineEdit*>(QStringLiteral("item-name")));
        QTest::keyClicks(shell->findChild<QLineEdit*>(QStringLiteral("item-name")), QStringLiteral("Bank"));
        QTest::keyClicks(shell->findChild<QLineEdit*>(QStringLiteral("item-username")), QStringLiteral("walker"));
        shell->findChild<QPushButton*>(QStringLiteral("generate"))->click();
        QTest::qWait(0); // the editor draws itself anew with the password shown
        const QString password = shell->findChild<QLineEdit*>(QStringLiteral("item-password"))->text();
        QVERIFY(!password.isEmpty());
        shell->findChild<QPushButton*>(QStringLiteral("save"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(shell->findChild<QPushButton*>(QStringLiteral("copy-password")), 30000);
        QTRY_COMPARE(shell->items().size(), qsizetype(1));

        // Copying puts the password on the clipboard, and the clear delay takes it off again.
        shell->findChild<QPushButton*>(QStringLiteral("copy-password"))->click();
        QTRY_COMPARE(QApplication::clipboard()->text(), password);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::clipboard()->text().isEmpty(), 10000);

        // A PIN set up in the settings.
        click(root, "nav-settings");
        QTRY_VERIFY(find<QLineEdit>(root, "pin-master") && find<QLineEdit>(root, "pin-master")->isVisible());
        QTest::keyClicks(find<QLineEdit>(root, "pin-master"), test::DevServerFixture::password());
        QTest::keyClicks(find<QLineEdit>(root, "pin-new"), QStringLiteral("2468"));
        QTest::keyClicks(find<QLineEdit>(root, "pin-again"), QStringLiteral("2468"));
        click(root, "pinEnable");
        QTRY_COMPARE_WITH_TIMEOUT(root.context().feedback().value_or(QString()), text(root, "pinEnabled"), 30000);

        // Locked from the tray menu, unlocked with the PIN, which submits itself.
        host.tray.item(QStringLiteral("lock"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::Unlock, 5000);
        QTRY_VERIFY(find<QLineEdit>(root, "pin"));
        QTest::keyClicks(find<QLineEdit>(root, "pin"), QStringLiteral("2468"));
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::VaultFrame, 30000);

        // English from the display card: the whole window turns at once.
        click(root, "nav-settings");
        QTRY_VERIFY(find<QComboBox>(root, "language") && find<QComboBox>(root, "language")->isVisible());
        auto* language = find<QComboBox>(root, "language");
        const int english = language->findData(QStringLiteral("en"));
        QVERIFY(english >= 0);
        language->setCurrentIndex(english);
        Q_EMIT language->activated(english);
        QTRY_COMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(find<QPushButton>(root, "settingsSignOut")->text(), QStringLiteral("Sign out"));

        // Signing out leads back to the sign-in screen.
        click(root, "settingsSignOut");
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::SignIn, 30000);
        QVERIFY(!root.context().status().email);
        QTRY_VERIFY(!root.context().busy());
    }

    // A session revoked on another computer while the editor is open: the save is answered 401, and the
    // frame with its decrypted list has left the screen by the time the editor hears the answer.
    void revokedSessionLeavesTheFrameAtTheSaveAnswer()
    {
        test::DevServerFixture server;
        server.addAccount(QStringLiteral("gone@example.test"), [](server::NewAccount& account) {
            account.requireSecondFactor = true;
            account.totpSecret = kSecret;
        });
        ui::PreferenceStore::setValue(QStringLiteral("tamrel.language"), QStringLiteral("en"));
        ui::PreferenceStore::setValue(QStringLiteral("tamrel.onboarded"), QStringLiteral("1"));
        HostSide host(server, QStringLiteral("revoked"));
        const std::unique_ptr<AppRoot> window = host.openWindow(server.origin());
        QVERIFY(window);
        AppRoot& root = *window;
        signIn(root, QStringLiteral("gone@example.test"), kSecret);
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::VaultFrame, 30000);

        const QPointer<ui::VaultShell> shell = root.vaultShell();
        click(root, "add");
        QTRY_VERIFY(shell->findChild<QLineEdit*>(QStringLiteral("item-name")));
        QTest::keyClicks(shell->findChild<QLineEdit*>(QStringLiteral("item-name")), QStringLiteral("Router"));
        const auto* unlocked = std::get_if<std::shared_ptr<engine::UnlockedState>>(&root.root().engine()->state());
        QVERIFY(unlocked);
        QCOMPARE(server
                     .raw(QStringLiteral("POST"), QStringLiteral("/api/desktop/logout"), QByteArray("{}"),
                          (*unlocked)->session.token)
                     .status,
                 200);

        const QPointer<ui::ItemEditor> editor = shell->findChild<ui::ItemEditor*>();
        QVERIFY(editor);
        shell->findChild<QPushButton*>(QStringLiteral("save"))->click();
        // One turn at a time, until the editor has shown the answer or gone with the frame.
        const auto answered = [&editor] {
            if (!editor)
                return true;
            const QList<QLabel*> labels = editor->findChildren<QLabel*>();
            return std::any_of(labels.cbegin(), labels.cend(), [](const QLabel* label) {
                return label->property("role").toString() == QStringLiteral("danger") && !label->text().isEmpty();
            });
        };
        QDeadlineTimer deadline(30000);
        while (!answered() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QVERIFY(answered());
        QCOMPARE(root.screen(), Screen::SignIn);
        QVERIFY(!root.vaultShell());
        QVERIFY(!shell || !shell->isVisible());
        const QList<QLabel*> labels = root.screenWidget()->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [&root](const QLabel* label) {
            return label->text() == text(root, "signedOutNotice") && !label->isHidden();
        }));

        // The reset goes on clearing the keychain and the copy on later turns; the window waits for it.
        bridge::SecureStoreAdapter keychain(root.bridge());
        QTRY_VERIFY_WITH_TIMEOUT(!QCoro::waitFor(keychain.loadSession()), 10000);
        QTest::qWait(200);
    }

    // The server goes away after the sign-in: the next unlock opens the offline copy with the master password
    // and the frame says it is offline.
    void offlineCopyWhenTheServerIsGone()
    {
        auto server = std::make_unique<test::DevServerFixture>();
        server->addAccount(QStringLiteral("away@example.test"), [](server::NewAccount& account) {
            account.requireSecondFactor = true;
            account.totpSecret = kSecret;
        });
        ui::PreferenceStore::setValue(QStringLiteral("tamrel.language"), QStringLiteral("en"));
        ui::PreferenceStore::setValue(QStringLiteral("tamrel.onboarded"), QStringLiteral("1"));
        HostSide host(*server, QStringLiteral("offline"));
        const std::unique_ptr<AppRoot> window = host.openWindow(server->origin());
        QVERIFY(window);
        AppRoot& root = *window;
        signIn(root, QStringLiteral("away@example.test"), kSecret);
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::VaultFrame, 30000);

        // One item, so the copy has something to show.
        ui::VaultShell* shell = root.vaultShell();
        click(root, "add");
        QTRY_VERIFY(shell->findChild<QLineEdit*>(QStringLiteral("item-name")));
        QTest::keyClicks(shell->findChild<QLineEdit*>(QStringLiteral("item-name")), QStringLiteral("Router"));
        shell->findChild<QPushButton*>(QStringLiteral("save"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(shell->items().size(), qsizetype(1), 30000);
        QVERIFY(!find<QWidget>(root, "offlineBanner")->isVisible());

        server.reset();
        click(root, "lockNow");
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::Unlock, 5000);
        QTest::keyClicks(find<QLineEdit>(root, "master"), test::DevServerFixture::password());
        click(root, "submit");
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::VaultFrame, 60000);
        QVERIFY(root.context().status().offline);
        QTRY_VERIFY(find<QWidget>(root, "offlineBanner") && find<QWidget>(root, "offlineBanner")->isVisible());
        QTRY_COMPARE(root.vaultShell()->items().size(), qsizetype(1));
        QCOMPARE(root.vaultShell()->items().value(0).name, QStringLiteral("Router"));
    }
};

QTEST_MAIN(TestEndToEnd)
#include "TestEndToEnd.moc"
