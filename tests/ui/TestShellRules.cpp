// The root's pure rules: which screen a state shows, which tabs the frame has, and how preferences read.

#include "ui/context/PreferenceStore.h"
#include "ui/context/Preferences.h"
#include "ui/shell/ScreenChoice.h"
#include "ui/shell/Tabs.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tamrel::ui;
using tamrel::engine::EngineStatus;
using tamrel::engine::SessionState;

// Test data columns travel through Qt's meta-type system, so the types used as columns that Qt
// does not know are declared here. The macro has to stand outside any namespace, hence the fully
// qualified names.
Q_DECLARE_METATYPE(tamrel::ui::Screen)
Q_DECLARE_METATYPE(tamrel::engine::SessionState)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestShellRules : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // Leaves the other fields at their defaults; a row varies nothing but the session state.
    static EngineStatus inState(SessionState state)
    {
        EngineStatus status;
        status.state = state;
        return status;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Runs before the first test function, so preferences kept under the config home land in
        // the temporary directory and not in the user's own. The directory is a member and lives
        // as long as the test object.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    }

    void screenChoice_data()
    {
        QTest::addColumn<bool>("engineReady");
        QTest::addColumn<bool>("hasStatus");
        QTest::addColumn<SessionState>("state");
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<Screen>("screen");
        // The status here says unlocked and onboarded, which would give VaultFrame; a missing
        // engine outranks it.
        QTest::newRow("no engine") << false << true << SessionState::Unlocked << true << Screen::Splash;
        // With hasStatus false the test passes an empty optional, so the Unlocked in this row
        // never reaches chooseScreen.
        QTest::newRow("engine without status") << true << false << SessionState::Unlocked << true << Screen::Splash;
        QTest::newRow("unlocked, not onboarded")
            << true << true << SessionState::Unlocked << false << Screen::Onboarding;
        QTest::newRow("unlocked") << true << true << SessionState::Unlocked << true << Screen::VaultFrame;
        QTest::newRow("signed out") << true << true << SessionState::SignedOut << true << Screen::SignIn;
        // The onboarded flag counts once the session is unlocked. Here, and in the two-factor row,
        // it is false and the session state still picks the screen.
        QTest::newRow("signed out, not onboarded")
            << true << true << SessionState::SignedOut << false << Screen::SignIn;
        QTest::newRow("two-factor") << true << true << SessionState::TwoFactor << false << Screen::SecondFactor;
        QTest::newRow("locked") << true << true << SessionState::Locked << true << Screen::Unlock;
    }

    void screenChoice()
    {
        QFETCH(bool, engineReady);
        QFETCH(bool, hasStatus);
        QFETCH(SessionState, state);
        QFETCH(bool, onboarded);
        QFETCH(Screen, screen);
        std::optional<EngineStatus> status;
        if (hasStatus)
            status = inState(state);
        QCOMPARE(chooseScreen(engineReady, status, onboarded), screen);
    }

    void tabs()
    {
        // The comparison covers order too: "teams" goes in before "settings", not at the end.
        QCOMPARE(frameTabs(false), (QStringList{u"vault"_qs, u"generator"_qs, u"settings"_qs}));
        QCOMPARE(frameTabs(true), (QStringList{u"vault"_qs, u"generator"_qs, u"teams"_qs, u"settings"_qs}));
        // The last collection went away while "teams" was open.
        QCOMPARE(visibleTab(QStringLiteral("teams"), frameTabs(false)), QStringLiteral("vault"));
        QCOMPARE(visibleTab(QStringLiteral("teams"), frameTabs(true)), QStringLiteral("teams"));
        // "settings" is in the shorter list as well, so it stays open; the fallback to "vault" is
        // for a tab the list lacks.
        QCOMPARE(visibleTab(QStringLiteral("settings"), frameTabs(false)), QStringLiteral("settings"));
    }

    void preferenceReadRules_data()
    {
        QTest::addColumn<QString>("key");
        // An empty optional stands for a key that is absent, which a plain QString column could
        // not tell from a stored empty string.
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("read");
        using S = std::optional<QString>;
        QTest::newRow("language ar") << "language" << S(u"ar"_qs) << "ar";
        QTest::newRow("language en") << "language" << S(u"en"_qs) << "en";
        QTest::newRow("language fr is auto") << "language" << S(u"fr"_qs) << "auto";
        // Matching is case-sensitive: "AR" is as unknown as "fr" and reads as "auto", not "ar".
        QTest::newRow("language AR is auto") << "language" << S(u"AR"_qs) << "auto";
        QTest::newRow("language absent") << "language" << S() << "auto";
        QTest::newRow("theme dark") << "theme" << S(u"dark"_qs) << "dark";
        QTest::newRow("theme light") << "theme" << S(u"light"_qs) << "light";
        QTest::newRow("theme sepia is system") << "theme" << S(u"sepia"_qs) << "system";
        QTest::newRow("theme absent") << "theme" << S() << "system";
        QTest::newRow("size larger") << "fontSize" << S(u"larger"_qs) << "larger";
        QTest::newRow("size small") << "fontSize" << S(u"small"_qs) << "small";
        QTest::newRow("size huge is default") << "fontSize" << S(u"huge"_qs) << "default";
        QTest::newRow("size absent") << "fontSize" << S() << "default";
    }

    void preferenceReadRules()
    {
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, read);
        const QString name = QStringLiteral("tamrel.") + key;
        // Rows share one store, so an absent row has to remove what an earlier one left, such as
        // the "AR" stored just before "language absent".
        if (stored)
            PreferenceStore::setValue(name, *stored);
        else
            PreferenceStore::remove(name);
        // A key other than "language" or "theme" is read as the font size, so a row for a new
        // preference needs its own branch here.
        const QString value = key == QLatin1String("language") ? Preferences::language()
                              : key == QLatin1String("theme")  ? Preferences::theme()
                                                               : Preferences::fontSize();
        QCOMPARE(value, read);
    }

    void deviceId_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("valid");
        QTest::newRow("lower case") << "0f8fad5b-d9cb-469f-a165-70867728950e" << true;
        QTest::newRow("upper case") << "0F8FAD5B-D9CB-469F-A165-70867728950E" << true;
        QTest::newRow("braces") << "{0f8fad5b-d9cb-469f-a165-70867728950e}" << false;
        // A pattern ending in $ would accept a final line break; this row requires the whole
        // string to match.
        QTest::newRow("trailing line break") << "0f8fad5b-d9cb-469f-a165-70867728950e\n" << false;
        QTest::newRow("no hyphens") << "0f8fad5bd9cb469fa16570867728950e" << false;
        QTest::newRow("not hexadecimal") << "0f8fad5b-d9cb-469f-a165-70867728950g" << false;
        QTest::newRow("empty") << "" << false;
    }

    void deviceId()
    {
        QFETCH(QString, candidate);
        QFETCH(bool, valid);
        const QString earlier = QStringLiteral("11111111-2222-3333-4444-555555555555");
        // Each row starts from a known id, so a refused candidate shows up as this value still
        // being read.
        QVERIFY(Preferences::storeDeviceId(earlier));
        // Only a valid id replaces the stored one.
        QCOMPARE(Preferences::storeDeviceId(candidate), valid);
        // An accepted id comes back exactly as given: the upper case row expects upper case, so
        // storing must not normalise it.
        QCOMPARE(Preferences::deviceId(), valid ? std::optional(candidate) : std::optional(earlier));
        // A stored value that is not a UUID is never read.
        PreferenceStore::setValue(QStringLiteral("tamrel.deviceId"), candidate);
        // The write above goes round the check in storeDeviceId, so deviceId has to validate on
        // its own when reading.
        QCOMPARE(Preferences::deviceId().has_value(), valid);
    }

    void onboarded()
    {
        // A stored value is not enough by itself: "yes" does not count as onboarded, while what
        // setOnboarded writes over it does.
        PreferenceStore::setValue(QStringLiteral("tamrel.onboarded"), QStringLiteral("yes"));
        QVERIFY(!Preferences::onboarded());
        Preferences::setOnboarded();
        QVERIFY(Preferences::onboarded());
    }
};

// These rules need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestShellRules)
#include "TestShellRules.moc"
