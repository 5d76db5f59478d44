// The settings page over a real engine signed in to the development server, with the real host services
// behind the bridge (credential store, cache file, hello and update commands) and the real preference store.

#include "bridge/OfflineCopyAdapter.h"
#include "bridge/SecureStoreAdapter.h"
#include "browserlink/PairingStore.h"
#include "engine/VaultEngine.h"
#include "host/UpdateCommands.h"
#include "tests/host/LoopbackHttpsServer.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/EngineErrorText.h"
#include "tests/ui/AccessibleDriver.h"
#include "tests/ui/AuthScreenFixture.h"
#include "tests/ui/HostFixture.h"
#include "ui/context/PreferenceStore.h"
#include "ui/context/Preferences.h"
#include "ui/context/RootContext.h"
#include "ui/i18n/DictionaryFiles.h"
#include "ui/settings/AutoSaveCard.h"
#include "ui/settings/DisplayCard.h"
#include "ui/settings/HelloCard.h"
#include "ui/settings/OfflineCopyCard.h"
#include "ui/settings/PairedBrowsersCard.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/UpdateCard.h"
#include "ui/shell/VaultShell.h"
#include "ui/widgets/PageHeader.h"
#include "ui/widgets/SwitchButton.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace tamrel;
using namespace Qt::StringLiterals;
using test::child;
using UpdateState = ui::UpdateCard::State;

// Lets the state travel through the QVariant columns of the update test. It has to stand at global
// scope and before the first use of the type.
Q_DECLARE_METATYPE(ui::UpdateCard::State)

namespace {

const QString kEmail = u"amal@example.com"_s;
// An upper limit for answers from the server or the host. The QTRY macros go on as soon as their
// condition holds, so a passing test does not wait this long.
constexpr int kNetworkMs = 20000;

// A signed-in engine as the application builds it, but reaching the test's server directly.
std::unique_ptr<engine::VaultEngine> signedIn(test::DevServerFixture& server, bridge::HostBridge& bridge)
{
    // The store and cache adapters both work over the caller's bridge, so the host that owns it
    // must outlive the returned engine.
    engine::EngineDependencies dependencies;
    dependencies.api = std::make_shared<engine::ApiClient>(server.origin(), server.fetch());
    dependencies.store = std::make_shared<bridge::SecureStoreAdapter>(bridge);
    // Passes the function itself, not its present value: the offline copy test changes the
    // preference long after the engine is built.
    dependencies.cache = std::make_shared<bridge::OfflineCopyAdapter>(bridge, &ui::Preferences::offlineCopy);
    dependencies.apiOrigin = server.origin();
    auto vault = std::make_unique<engine::VaultEngine>(std::move(dependencies));
    // The engine's own start-up is finished before the sign-in is sent.
    QCoro::waitFor(vault->ready());
    const engine::EngineResult result =
        QCoro::waitFor(vault->signIn({kEmail, test::DevServerFixture::password(), std::nullopt, false}));
    // The QVERIFY macros return without a value and cannot be used in a function that returns one,
    // so a failed sign-in ends the whole run. The message gives the error's key, or the state
    // reached when there is no error.
    if (result.status.state != engine::SessionState::Unlocked)
        qFatal("sign-in failed: %s",
               qPrintable(test::errorKeyOf(result.error).value_or(engine::toWord(result.status.state))));
    return vault;
}

// The settings page of a signed-in account, drawn and with its first questions answered.
struct PageFixture
{
    // Setting up goes from the outside in: account, language, engine and pairings are in place
    // before the page is built over them. The constructor returns once the hello, auto-save and
    // paired browser cards have had their first answers, so tests can check widgets straight away.
    explicit PageFixture(const QString& lang, QSize size = {1100, 760}, bool trayAvailable = true)
    {
        // The account must exist first, because signedIn() aborts the run when the server refuses
        // it.
        server.addAccount(kEmail);
        root.setLanguage(lang);
        root.setEngine(signedIn(server, host.bridge));
        root.setBrowserPairings(&pairings);
        page = std::make_unique<ui::SettingsPage>(root, host.bridge, [trayAvailable] { return trayAvailable; });
        // The spies are attached before show(), since a signal sent before a spy exists is never
        // counted.
        QSignalSpy helloKnown(page->helloCard(), &ui::HelloCard::availabilityKnown);
        QSignalSpy autoSaveRead(page->autoSaveCard(), &ui::AutoSaveCard::settingsRead);
        // The paired browsers are read from the secure store when the page shows: a fixture gone before the
        // answer would leave that read waiting for good.
        QSignalSpy browsersListed(page->pairedBrowsersCard(), &ui::PairedBrowsersCard::listed);
        page->resize(size);
        page->show();
        // Waits for all three answers, in whatever order they come. On a timeout the macro records
        // the failure and leaves only the constructor; the test body still runs.
        QTRY_VERIFY_WITH_TIMEOUT(!helloKnown.isEmpty() && !autoSaveRead.isEmpty() && !browsersListed.isEmpty(),
                                 kNetworkMs);
    }

    QString text(const QString& key) const { return root.dictionary().text(key); }

    // The order of the members matters. They are destroyed from the bottom up: first the page,
    // then the root with its engine, then the pairings, and last the host and the server that the
    // others talk to.
    test::DevServerFixture server;
    test::HostFixture host{u"settings"_s};
    browserlink::PairingStore pairings{host.bridge};
    ui::RootContext root{ui::DictionaryFiles::embedded()};
    std::unique_ptr<ui::SettingsPage> page;
};

// Does not clear the field first: a second call goes on from the cursor, which the PIN test uses
// to complete "123" to "1234".
void typeText(QWidget* target, const QString& text)
{
    // keyClicks cannot send Arabic; single key events can.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::KeyAction::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QAccessible::State accessibleState(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->state();
}

// True only when the program started, ended by itself within 30 seconds and returned 0. With the
// null device as its input, a program that asks a question reads end of file instead of waiting
// for an answer.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

// Most tests build a PageFixture, find widgets by object name, act on them as a user would, and
// then check the page together with what lies behind it: the engine's status, the stored
// preference, the cache file or the credential store. Each fixture has a fresh server and engine,
// while preferences and the credential store outlast it. That is why init() resets the entries
// that would change the next test's start.
class TestSettingsPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // Follows XDG_DATA_HOME as set in initTestCase(); the two must name the same "data" folder.
    QString cacheFile() const { return m_home.filePath(u"data/com.tamrel.desktop/vault-cache.json"_s); }

private Q_SLOTS:
    // Points configuration and data at a temporary folder, away from the files of whoever runs the
    // test. It has to come before any host or preference is used, so the fixtures are built inside
    // the slots and none is a member of this class.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(u"config"_s).toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(u"data"_s).toUtf8());
    }

    // Work still on the global thread pool ends before the test object goes, and with it the
    // temporary folder.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    void init()
    {
        // With nothing stored the offline copy counts as on, which its test expects as the
        // starting state.
        ui::PreferenceStore::remove(u"tamrel.offlineCopy"_s);
        // The paired browsers are the settings service's own entry: every test starts without any.
        test::HostFixture host{u"settings"_s};
        // The fixture here bears the same name, "settings", as the one inside PageFixture; under
        // another name this would not clear the entry the page reads.
        QVERIFY(QCoro::waitFor(host.bridge.call(u"store_delete"_s, {{u"key"_s, u"browsers"_s}})).ok);
    }

    void pinMismatchStopsSetUpAndKeepsTheFields_data()
    {
        QTest::addColumn<QString>("lang");
        // The callback adds nothing, as the language is the only column.
        test::addLanguageRows("mismatch", [](QTestData&) {});
    }

    // The two PINs are compared on the click, before anything is sent. So the button is enabled
    // for two different PINs of four digits, and the click then shows the message and leaves all
    // three fields as typed.
    void pinMismatchStopsSetUpAndKeepsTheFields()
    {
        QFETCH(QString, lang);
        PageFixture f(lang);
        ui::SettingsPage& page = *f.page;
        auto* master = child<QLineEdit>(page, u"pin-master"_s);
        auto* pin = child<QLineEdit>(page, u"pin-new"_s);
        auto* again = child<QLineEdit>(page, u"pin-again"_s);
        auto* enable = child<QPushButton>(page, u"pinEnable"_s);
        auto* mismatch = child<QLabel>(page, u"pinMismatch"_s);

        typeText(master, test::DevServerFixture::password());
        // Letters never enter a PIN input, and the button waits for four digits in both.
        typeText(pin, u"12a3"_s);
        QCOMPARE(pin->text(), u"123"_s);
        typeText(again, u"1243"_s);
        // One field holds three digits and the other four: both must be full.
        QVERIFY(!enable->isEnabled());
        // The field holds "123", so the 4 completes it and the 5 is dropped.
        typeText(pin, u"45"_s);
        QCOMPARE(pin->text(), u"1234"_s);
        QVERIFY(enable->isEnabled());

        QSignalSpy busy(&f.root, &ui::ScreenContext::busyChanged);
        enable->click();
        QVERIFY(mismatch->isVisible());
        QCOMPARE(mismatch->text(), f.text(u"pinMismatch"_s));
        QCOMPARE(master->text(), test::DevServerFixture::password());
        QCOMPARE(pin->text(), u"1234"_s);
        QCOMPARE(again->text(), u"1243"_s);
        // Gives the event loop a moment, so that a request started late would still show up in the
        // busy spy.
        QTest::qWait(50);
        QVERIFY(busy.isEmpty()); // nothing was sent
        QVERIFY(!f.root.status().pin);
    }

    void pinTurnsOnAndOffAgainstTheServer_data()
    {
        QTest::addColumn<QString>("master");
        QTest::addColumn<std::optional<engine::EngineError>>("error"); // none: turned on
        QTest::newRow("right master password")
            << test::DevServerFixture::password() << std::optional<engine::EngineError>();
        QTest::newRow("wrong master password")
            << u"not the password"_s << std::optional<engine::EngineError>(engine::EngineError::WrongPassword);
    }

    // The PIN is turned on through the form and then off again; with a wrong master password the
    // server's refusal must leave everything off. Unlike the mismatch case, the form has been
    // submitted here, so its fields are empty either way.
    void pinTurnsOnAndOffAgainstTheServer()
    {
        QFETCH(QString, master);
        QFETCH(std::optional<engine::EngineError>, error);
        PageFixture f(u"en"_s);
        ui::SettingsPage& page = *f.page;
        typeText(child<QLineEdit>(page, u"pin-master"_s), master);
        typeText(child<QLineEdit>(page, u"pin-new"_s), u"2468"_s);
        typeText(child<QLineEdit>(page, u"pin-again"_s), u"2468"_s);
        child<QPushButton>(page, u"pinEnable"_s)->click();
        // A submission empties every field at once.
        QVERIFY(child<QLineEdit>(page, u"pin-master"_s)->text().isEmpty());
        QVERIFY(child<QLineEdit>(page, u"pin-again"_s)->text().isEmpty());
        // Relies on click() having set busy before it returns. If the work began later, this wait
        // would pass at once and the checks below would come too early.
        QTRY_VERIFY_WITH_TIMEOUT(!f.root.busy(), kNetworkMs);

        // The refused row ends here: there is no PIN to turn off, and the button for turning it on
        // must still be offered.
        if (error) {
            QCOMPARE(f.root.lastError(), error);
            QVERIFY(!f.root.status().pin);
            QVERIFY(child<QPushButton>(page, u"pinEnable"_s)->isVisible());
            return;
        }
        QVERIFY(f.root.status().pin);
        QCOMPARE(f.root.feedback(), u"PIN turned on."_s);
        auto* disable = child<QPushButton>(page, u"pinDisable"_s);
        QVERIFY(disable->isVisible());
        // The enable and disable buttons replace one another, so both are checked after each
        // change.
        QVERIFY(!child<QPushButton>(page, u"pinEnable"_s)->isVisible());

        disable->click();
        QTRY_VERIFY_WITH_TIMEOUT(!f.root.busy(), kNetworkMs);
        QVERIFY(!f.root.status().pin);
        QCOMPARE(f.root.feedback(), u"PIN turned off."_s);
        QVERIFY(child<QPushButton>(page, u"pinEnable"_s)->isVisible());
    }

    // The update card over the host's own update commands and a loopback release server.
    void updateCardFollowsTheHost_data()
    {
        // The HTTP status of the manifest's answer; the archive is always served with 200.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("version"); // offered by the manifest
        QTest::addColumn<UpdateState>("checked");
        // Reached only by the row that is offered an update. The other two return after the check
        // and just repeat their state here.
        QTest::addColumn<UpdateState>("installed"); // after pressing install, when offered
        // Equal to the currentVersion set in the test, so there is nothing to offer; 0.10.6 in the
        // next row is newer.
        QTest::newRow("same version") << 200 << u"0.10.5"_s << UpdateState::Current << UpdateState::Current;
        QTest::newRow("newer, badly signed") << 200 << u"0.10.6"_s << UpdateState::Available << UpdateState::Failed;
        QTest::newRow("release server fails") << 500 << QString() << UpdateState::Failed << UpdateState::Failed;
    }

    // Drives the card from idle through the check and, if a version is offered, through an install
    // that has to fail. The release server, the key pair and the update commands are made here,
    // and the card reaches them through the page's own host.
    void updateCardFollowsTheHost()
    {
        QFETCH(int, status);
        QFETCH(QString, version);
        QFETCH(UpdateState, checked);
        QFETCH(UpdateState, installed);

        QTemporaryDir keys;
        const QString publicKey = keys.filePath(u"release.pub"_s);
        // Makes a real key pair, so the updater has a proper public key to check against. -W
        // leaves the secret key without a password, so the tool has nothing to ask.
        QVERIFY(run(u"minisign"_s, {u"-G"_s, u"-W"_s, u"-p"_s, publicKey, u"-s"_s, keys.filePath(u"release.sec"_s)}));
        QFile keyFile(publicKey);
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        test::LoopbackHttpsServer releases;
        QVERIFY2(releases.start(), qPrintable(releases.error));
        const QString notes = u"Faster search.\nFixed the drawer."_s;
        // Captures by reference: everything it uses is a local of this test. The origin is read
        // when a request comes in, after the server has started.
        releases.handler = [&](const test::LoopbackHttpsServer::Received& request) {
            if (request.path.startsWith("/r/"))
                return test::LoopbackHttpsServer::Reply{200, {}, QByteArrayLiteral("not an archive")};
            // Any path outside /r/ gets this manifest. The signature is well-formed Base64, but
            // its content was not made with the key generated above.
            const QJsonObject manifest{{u"version"_s, version},
                                       {u"notes"_s, notes},
                                       {u"url"_s, releases.origin() + u"/r/linux.tar.gz"_s},
                                       {u"signature"_s, QString::fromLatin1(QByteArray("forged").toBase64())}};
            return test::LoopbackHttpsServer::Reply{status, {}, QJsonDocument(manifest).toJson()};
        };

        PageFixture f(u"en"_s);
        host::Updater::Settings settings;
        settings.endpoint = releases.origin() + u"/desktop/latest.json"_s;
        // The setting takes the whole key file in Base64, not just the key's line in it.
        settings.publicKey = QString::fromLatin1(keyFile.readAll().toBase64());
        settings.currentVersion = u"0.10.5"_s;
        // The loopback server's certificate comes from its own authority, which the system does
        // not know, so that authority is passed along.
        settings.extraCaCertificates = QSslCertificate::fromData(releases.caPem());
        settings.installDir = keys.filePath(u"apps/tamrel"_s);
        settings.launcher = u"tamrel"_s;
        // A restart would mean that the forged update had been accepted and installed, so getting
        // here fails the test.
        settings.restart = [] {
            QFAIL("nothing may be installed");
        };
        // The commands join the page's host after the page is shown, but before the first press of
        // the check button calls for them.
        host::UpdateCommands updates(f.host.events, settings);
        updates.registerCommands(f.host.commands);

        ui::SettingsPage& page = *f.page;
        ui::UpdateCard* card = page.updateCard();
        auto* check = child<QPushButton>(page, u"checkUpdates"_s);
        auto* outcome = child<QLabel>(page, u"updateOutcome"_s);
        QCOMPARE(card->state(), UpdateState::Idle);
        QVERIFY(!outcome->isVisible());
        QVERIFY(child<QLabel>(page, u"updateSigned"_s)->text().contains(u"Tamrel's key"_s));

        check->click();
        // The card changes state within the click itself, so this is checked without waiting.
        QCOMPARE(card->state(), UpdateState::Checking);
        QCOMPARE(check->text(), f.text(u"loading"_s));
        QVERIFY(!check->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(card->state(), checked, kNetworkMs);

        // Gives an empty text for a hidden label, so a line left over in it is not taken for one
        // on the screen.
        const auto shownLine = [&] {
            return outcome->isVisible() ? outcome->text() : QString();
        };
        if (checked == UpdateState::Current)
            QCOMPARE(shownLine(), f.text(u"upToDate"_s));
        if (checked == UpdateState::Failed)
            QCOMPARE(shownLine(), f.text(u"updateFailed"_s));
        // With nothing offered, the check button must be usable again, also after a failure, so
        // the user can retry.
        if (checked != UpdateState::Available) {
            QVERIFY(check->isVisible() && check->isEnabled());
            QVERIFY(!child<QPushButton>(page, u"installUpdate"_s)->isVisible());
            return;
        }

        // Offered: the version, the notes with their line break, the install button instead of the check.
        QVERIFY(!check->isVisible());
        QVERIFY(child<QLabel>(page, u"updateAvailable"_s)->text().contains(version));
        QCOMPARE(child<QLabel>(page, u"updateNotes"_s)->text(), notes);
        // Attached after the check, so it counts the install alone.
        QSignalSpy states(card, &ui::UpdateCard::stateChanged);
        child<QPushButton>(page, u"installUpdate"_s)->click();
        QCOMPARE(card->state(), UpdateState::Installing);
        QCOMPARE(shownLine(), f.text(u"updating"_s));
        // The check button, hidden while the update was offered, comes back but stays disabled
        // during the install.
        QVERIFY(check->isVisible() && !check->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(card->state(), installed, kNetworkMs);
        QCOMPARE(shownLine(), f.text(u"updateFailed"_s));
        // Exactly two changes: to Installing and from there to Failed.
        QCOMPARE(states.size(), 2);
    }

    // A system package is updated by the package manager: the card says so and offers neither a check nor an
    // install, in either language and after the tab is shown again.
    void updateCardLeavesPackagesToThePackageManager_data()
    {
        QTest::addColumn<QString>("lang");
        test::addLanguageRows("package", [](QTestData&) {});
    }

    void updateCardLeavesPackagesToThePackageManager()
    {
        QFETCH(QString, lang);
        test::HostFixture host{u"package-updates"_s};
        ui::RootContext root{ui::DictionaryFiles::embedded()};
        root.setLanguage(lang);
        // The card stands alone here, without the settings page or an engine, and is told its
        // update source directly.
        ui::UpdateCard card(root, host.bridge, ui::UpdateCard::Source::PackageManager);
        card.resize(600, 300);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));

        // Run three times: after showing, after reset() and after a language change. A failing
        // check inside the lambda leaves only the lambda, so the test asks currentTestFailed()
        // after the first two runs and stops there itself.
        const auto shownAsPackage = [&] {
            auto* note = child<QLabel>(card, u"updatesFromPackageManager"_s);
            QVERIFY(note->isVisible());
            QCOMPARE(note->text(), root.dictionary().text(u"updatesFromPackageManager"_s));
            QVERIFY(child<QLabel>(card, u"currentVersion"_s)->text().contains(u"0.10.5"_s));
            for (const QString& name : {u"checkUpdates"_s, u"installUpdate"_s})
                QVERIFY2(!child<QPushButton>(card, name)->isVisible(), qPrintable(name));
            // The signed-updates promise is the self-updater's, not the package manager's.
            QVERIFY(!child<QLabel>(card, u"updateSigned"_s)->isVisible());
        };
        shownAsPackage();
        if (QTest::currentTestFailed())
            return;
        card.reset();
        shownAsPackage();
        if (QTest::currentTestFailed())
            return;
        // Switches to the other language. The lambda reads the dictionary anew, so it now expects
        // the text of the new language.
        root.setLanguage(lang == u"ar"_s ? u"en"_s : u"ar"_s);
        shownAsPackage();
        // Neither showing, nor resetting, nor the new language started a check.
        QCOMPARE(card.state(), UpdateState::Idle);
    }

    void helloShowsTheLinuxNote_data()
    {
        QTest::addColumn<QString>("lang");
        test::addLanguageRows("hello", [](QTestData&) {});
    }

    void helloShowsTheLinuxNote()
    {
        QFETCH(QString, lang);
        PageFixture f(lang);
        ui::SettingsPage& page = *f.page;
        // PageFixture has already waited for availabilityKnown, so this false is the host's answer
        // and not a starting value.
        QCOMPARE(page.helloCard()->available(), false);
        auto* note = child<QLabel>(page, u"helloUnavailableNote"_s);
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), f.text(u"helloUnavailableNote"_s));
        // Both languages write the platform's name in Latin letters, so one check serves both
        // rows.
        QVERIFY(note->text().contains(u"Linux"_s));
        QVERIFY(!note->text().contains(u"Windows"_s));
        // With no hello key to be had, the form is hidden, not just disabled.
        QVERIFY(!child<QLineEdit>(page, u"hello-master"_s)->isVisible());
        QVERIFY(!child<QPushButton>(page, u"helloEnable"_s)->isVisible());
    }

    // The switches show what the account holds, not what was pressed: a press changes nothing
    // until the settings have been read back. The first press succeeds; the second meets a server
    // error and must leave both switches as they were.
    void autoSaveSwitchFollowsTheAccountOnly()
    {
        PageFixture f(u"en"_s);
        ui::SettingsPage& page = *f.page;
        auto* logins = child<ui::SwitchButton>(page, u"autoSave-logins"_s);
        auto* cards = child<ui::SwitchButton>(page, u"autoSave-cards"_s);
        QCOMPARE(logins->accessibleName(), f.text(u"autoSaveLogins"_s));
        QCOMPARE(QAccessible::queryAccessibleInterface(logins)->role(), QAccessible::CheckBox);
        QVERIFY(accessibleState(logins).checkable);
        QVERIFY(!logins->isChecked());

        // Attached after the fixture's first read, so it counts only the one that follows the
        // press.
        QSignalSpy read(page.autoSaveCard(), &ui::AutoSaveCard::settingsRead);
        QTest::mouseClick(logins, Qt::LeftButton);
        QVERIFY(!logins->isChecked()); // until the account has taken it
        QTRY_VERIFY_WITH_TIMEOUT(!read.isEmpty(), kNetworkMs);
        QVERIFY(logins->isChecked());
        QVERIFY(accessibleState(logins).checked);
        QVERIFY(!f.root.lastError());

        // The server now answers the saving request with 503, so the next press is refused.
        f.server.armFault({{u"path"_s, u"/api/account/auto-save"_s},
                           {u"method"_s, u"post"_s},
                           {u"kind"_s, u"error"_s},
                           {u"status"_s, 503},
                           {u"code"_s, u"unavailable"_s}});
        read.clear();
        // Tried from the keyboard this time; the Space key acts on the switch that has the focus.
        cards->setFocus();
        QTest::keyClick(cards, Qt::Key_Space);
        // The signal comes after a refused change too, so it marks the end of the attempt and not
        // its success.
        QTRY_VERIFY_WITH_TIMEOUT(!read.isEmpty(), kNetworkMs);
        QVERIFY(!cards->isChecked());
        QVERIFY(logins->isChecked());
        QVERIFY(f.root.lastError().has_value());
        // The engine's own copy of the settings must not have taken the refused value either.
        QVERIFY(!f.root.engine()->autoSaveSettings().cards);
    }

    void pairedBrowsersAreListedAndRevoked_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        QTest::newRow("ar wide") << u"ar"_s << QSize(1100, 760);
        // Narrow enough to show whether the revoke button still fits inside the page.
        QTest::newRow("en narrow") << u"en"_s << QSize(380, 560);
    }
    void pairedBrowsersAreListedAndRevoked()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        PageFixture f(lang, size);
        // 5 March 2025, noon in Baghdad.
        const qint64 pairedAt = 1741165200000;
        // The pairings are added while the page is open and nothing here tells the card to reload,
        // so it has to notice them by itself.
        const std::optional<browserlink::NewPairing> firefox = QCoro::waitFor(f.pairings.add(u"Firefox"_s, pairedAt));
        const std::optional<browserlink::NewPairing> chromium = QCoro::waitFor(f.pairings.add(u"Chromium"_s, pairedAt));
        QVERIFY(firefox && chromium);
        ui::PairedBrowsersCard* card = f.page->pairedBrowsersCard();
        QVERIFY(card);
        QTRY_COMPARE(card->findChildren<QPushButton*>(u"revokeBrowser"_s).size(), 2);
        QSignalSpy listed(card, &ui::PairedBrowsersCard::listed);
        // Rows are named after the pairing's id, which tells the two browsers apart whatever their
        // order.
        const QString firstRow = u"pairedBrowser-"_s + firefox->id;
        auto* row = card->findChild<QWidget*>(firstRow);
        QVERIFY(row);
        QStringList texts;
        // All the row's texts are joined, so the test does not depend on which label holds the
        // name and which the date.
        for (const QLabel* label : row->findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY2(texts.join(u'|').contains(u"Firefox"_s), qPrintable(texts.join(u'|')));
        // The Arabic text uses the month name current in Iraq and the Levant, not the one taken
        // from "March".
        QVERIFY2(texts.join(u'|').contains(lang == u"ar"_s ? u"آذار 2025"_s : u"Mar 2025"_s),
                 qPrintable(texts.join(u'|')));
        // The button says which browser it revokes, and stands inside the page at this width.
        auto* revoke = row->findChild<QPushButton*>(u"revokeBrowser"_s);
        QVERIFY(test::accessibleName(revoke).contains(u"Firefox"_s));
        // The button's rectangle in the page's coordinates; all of it must lie inside the page, so
        // a row running over the edge fails.
        const QRect inPage(revoke->mapTo(f.page.get(), QPoint(0, 0)), revoke->size());
        QVERIFY2(f.page->rect().contains(inPage),
                 qPrintable(u"%1,%2 %3x%4"_s.arg(inPage.x()).arg(inPage.y()).arg(inPage.width()).arg(inPage.height())));

        // Forgets earlier listings, so the wait below ends only with one that follows the
        // revocation.
        listed.clear();
        QVERIFY(test::activateAccessibly(revoke));
        QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty(), kNetworkMs);
        QVERIFY(!card->findChild<QWidget*>(firstRow));
        QCOMPARE(card->findChildren<QPushButton*>(u"revokeBrowser"_s).size(), 1);
        // Gone from the store too, so the browser's next call is refused.
        browserlink::PairingStore reread(f.host.bridge);
        const QList<browserlink::BrowserPairing> left = QCoro::waitFor(reread.pairings());
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().browser, u"Chromium"_s);

        listed.clear();
        QVERIFY(test::activateAccessibly(card->findChild<QPushButton*>(u"revokeBrowser"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty(), kNetworkMs);
        QVERIFY(card->findChildren<QPushButton*>(u"revokeBrowser"_s).isEmpty());
        // Looks for the note by its text among the visible labels; a hidden label with the right
        // text does not count.
        bool emptyNoteShown = false;
        for (const QLabel* label : card->findChildren<QLabel*>())
            emptyNoteShown |= label->isVisible() && label->text() == f.text(u"browsersNone"_s);
        QVERIFY(emptyNoteShown);
    }

    void offlineCopyOffDeletesTheFileAndOnWritesIt()
    {
        PageFixture f(u"en"_s);
        ui::SettingsPage& page = *f.page;
        ui::OfflineCopyCard* card = page.offlineCopyCard();
        auto* toggle = child<QPushButton>(page, u"offlineCopyToggle"_s);
        QSignalSpy done(card, &ui::OfflineCopyCard::flipDone);
        QVERIFY(card->isOn());
        // The sync gives the engine a copy to write; the file then appears in its own time, hence
        // the wait.
        QCoro::waitFor(f.root.engine()->sync(true));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(cacheFile()), kNetworkMs);
        QCOMPARE(toggle->text(), f.text(u"offlineCopyDisable"_s));

        toggle->click();
        // The preference and the card flip at once; the file goes when the host has deleted it.
        QCOMPARE(ui::PreferenceStore::value(u"tamrel.offlineCopy"_s), u"off"_s);
        QCOMPARE(toggle->text(), f.text(u"offlineCopyEnable"_s));
        // The spy is never cleared: the first flip brings the count to 1 and the second to 2.
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kNetworkMs);
        QVERIFY(!QFileInfo::exists(cacheFile()));

        toggle->click();
        QCOMPARE(ui::PreferenceStore::value(u"tamrel.offlineCopy"_s), u"on"_s);
        QCOMPARE(toggle->text(), f.text(u"offlineCopyDisable"_s));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, kNetworkMs);
        // Turning the copy on writes the file again without the test asking for another sync.
        QVERIFY(QFileInfo::exists(cacheFile()));
    }

    void displaySwitchesTheWholeInterfaceAtOnce_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("ar to en") << u"ar"_s << u"en"_s << Qt::LeftToRight;
        QTest::newRow("en to ar") << u"en"_s << u"ar"_s << Qt::RightToLeft;
    }

    void displaySwitchesTheWholeInterfaceAtOnce()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(Qt::LayoutDirection, direction);
        PageFixture f(from);
        ui::SettingsPage& page = *f.page;
        auto* language = child<QComboBox>(page, u"language"_s);
        QCOMPARE(language->currentData().toString(), from);

        const int index = language->findData(to);
        // Setting the index from code does not send activated(), which Qt keeps for a choice by
        // the user, so the test sends it itself.
        language->setCurrentIndex(index);
        Q_EMIT language->activated(index);
        QCOMPARE(ui::PreferenceStore::value(u"tamrel.language"_s), to);
        // The direction has to change for the whole application as well as for the page that is
        // already open.
        QCOMPARE(QGuiApplication::layoutDirection(), direction);
        QCOMPARE(page.layoutDirection(), direction);
        // text() reads the dictionary now in use, so these widgets must have been relabelled in
        // the new language without being rebuilt by the test.
        QCOMPARE(page.findChild<ui::PageHeader*>()->titleLabel()->text(), f.text(u"settingsTitle"_s));
        QCOMPARE(child<QPushButton>(page, u"pinEnable"_s)->text(), f.text(u"pinEnable"_s));
        QCOMPARE(language->currentData().toString(), to);

        // Text size: stored and applied to the whole application; the chosen one is checked.
        child<QPushButton>(page, u"fontSize-larger"_s)->click();
        QCOMPARE(ui::PreferenceStore::value(u"tamrel.fontSize"_s), u"larger"_s);
        QCOMPARE(f.root.fontSize(), u"larger"_s);
        QVERIFY(child<QPushButton>(page, u"fontSize-larger"_s)->isChecked());
        QVERIFY(!child<QPushButton>(page, u"fontSize-default"_s)->isChecked());
        // Also puts the size back, since it applies to the whole application and is stored beyond
        // this test.
        child<QPushButton>(page, u"fontSize-default"_s)->click();
        QCOMPARE(f.root.fontSize(), u"default"_s);

        auto* theme = child<QComboBox>(page, u"theme"_s);
        const int dark = theme->findData(u"dark"_s);
        // The index is passed along with the signal, so the box's own current index need not
        // change first.
        Q_EMIT theme->activated(dark);
        QVERIFY(f.root.isDarkTheme());
        Q_EMIT theme->activated(theme->findData(u"light"_s));
        QVERIFY(!f.root.isDarkTheme());
    }

    void textSizesTakeTwoColumnsOnNarrowWindows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("380 px") << 380 << 2;
        QTest::newRow("1100 px") << 1100 << 4;
    }

    void textSizesTakeTwoColumnsOnNarrowWindows()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        PageFixture f(u"ar"_s, {width, 760});
        // The number of columns follows from the page's width, which the layout may settle only
        // after some events, so the check is repeated until it holds.
        QTRY_COMPARE(f.page->displayCard()->sizeColumns(), columns);
    }

    // A screen reader picks a text size through the choice's accessible action; one choice stays checked.
    void textSizesFollowTheAccessibilityAction_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ar") << u"ar"_s;
        QTest::newRow("en") << u"en"_s;
    }
    void textSizesFollowTheAccessibilityAction()
    {
        QFETCH(QString, lang);
        ui::RootContext root{ui::DictionaryFiles::embedded()};
        root.setLanguage(lang);
        // Starts from a known size, so the first choice, "large", is a real change.
        root.setFontSize(u"default"_s);
        ui::DisplayCard card(root);
        card.show();
        const QStringList sizes{u"small"_s, u"default"_s, u"large"_s, u"larger"_s};
        // "large" comes twice on purpose: choosing the size already in use must keep it checked
        // and not switch it off.
        for (const QString& chosen : {u"large"_s, u"large"_s, u"small"_s}) {
            auto* target = child<QPushButton>(card, u"fontSize-"_s + chosen);
            QCOMPARE(test::accessibleRole(target), QAccessible::RadioButton);
            QVERIFY(test::activateAccessibly(target));
            QTRY_COMPARE(root.fontSize(), chosen);
            // Goes over all four sizes after each choice, so a second one left checked would be
            // found.
            for (const QString& size : sizes)
                QCOMPARE(test::accessiblyChecked(child<QPushButton>(card, u"fontSize-"_s + size)), size == chosen);
        }
        // Puts the size back for the tests that follow.
        root.setFontSize(u"default"_s);
    }

    void trayNoteMatchesTheDesktop_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("key");
        // Two languages with and without a tray make four rows; the key column names the
        // dictionary text expected in each.
        for (const char* lang : {"ar", "en"}) {
            QTest::addRow("%s, tray", lang) << QString::fromLatin1(lang) << true << u"trayNote"_s;
            QTest::addRow("%s, no tray", lang) << QString::fromLatin1(lang) << false << u"trayNoteNoTray"_s;
        }
    }

    void trayNoteMatchesTheDesktop()
    {
        QFETCH(QString, lang);
        QFETCH(bool, tray);
        QFETCH(QString, key);
        // The tray's presence reaches the page through the fixture's callback, so the result does
        // not depend on the desktop running the test.
        PageFixture f(lang, {1100, 760}, tray);
        QCOMPARE(child<QLabel>(*f.page, u"trayNote"_s)->text(), f.text(key));
        // The auto-lock text is the same with and without a tray.
        QCOMPARE(child<QLabel>(*f.page, u"autoLock"_s)->text(), f.text(u"autoLock"_s));
    }

    // In the frame: the settings tab holds the page, and its sign-out button ends the session.
    void signOutFromTheFrame()
    {
        // Built by hand and not with PageFixture, because the shell makes its own settings page.
        // The order is the same: server, host, root, and last the shell, which is destroyed first.
        test::DevServerFixture server;
        server.addAccount(kEmail);
        test::HostFixture host(u"settings-frame"_s);
        ui::RootContext root(ui::DictionaryFiles::embedded());
        root.setLanguage(u"en"_s);
        root.setEngine(signedIn(server, host.bridge));
        ui::VaultShell shell(root, host.bridge);
        shell.resize(1100, 760);
        shell.show();
        // The page is looked up after the switch to its tab and must be the visible one.
        shell.setTab(u"settings"_s);
        auto* page = shell.findChild<ui::SettingsPage*>();
        QVERIFY(page && page->isVisible());
        child<QPushButton>(*page, u"settingsSignOut"_s)->click();
        // Signing out goes through the server and the host, so the state is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(root.status().state, engine::SessionState::SignedOut, kNetworkMs);
        // The sign-out's last steps finish before the page goes.
        QTRY_VERIFY(!root.busy());
    }
};

// Widgets need a full QApplication, unlike the store test above.
QTEST_MAIN(TestSettingsPage)
#include "TestSettingsPage.moc"
