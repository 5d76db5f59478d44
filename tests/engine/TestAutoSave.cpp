/*
 * Checks how the engine reads, changes and remembers the two auto-save switches, with a scripted
 * server in place of the real one. A test starts an engine through its Fixture, queues the answers
 * the next calls will meet, waits for a call with run(), then compares the remembered settings
 * with the requests the server saw. Answers have to be queued before the call that consumes them.
 * The failure cases share one table-driven test, whose rows pick the starting state and the
 * server's reply.
 */
#include "engine/VaultEngine.h"

#include "tests/support/EngineErrorText.h"
#include "tests/support/EngineFixture.h"

#include <QTest>

using namespace tamrel;
using namespace tamrel::engine;
using namespace tamrel::test;

namespace {

const QString kAutoSavePath = QStringLiteral("/api/account/auto-save");

QJsonObject settingsAnswer(bool logins, bool cards)
{
    return {{QStringLiteral("logins"), logins}, {QStringLiteral("cards"), cards}};
}

} // namespace

namespace tamrel::engine {

// Found by QCOMPARE through argument-dependent lookup.
bool operator==(const AutoSaveSettings& a, const AutoSaveSettings& b)
{
    return a.logins == b.logins && a.cards == b.cards;
}

// QCOMPARE calls this to print both values when they differ. Qt Test frees the returned text with
// delete[], so it has to come from qstrdup and not point into a temporary.
char* toString(const AutoSaveSettings& settings)
{
    return qstrdup(QStringLiteral("{logins: %1, cards: %2}")
                       .arg(settings.logins ? u"true" : u"false", settings.cards ? u"true" : u"false")
                       .toUtf8()
                       .constData());
}

} // namespace tamrel::engine

class TestAutoSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void settingsAreOffUntilTheServerAnswers()
    {
        Fixture f;
        VaultEngine& vault = f.start();
        // The parentheses around the braces are needed: the preprocessor splits macro arguments at
        // commas that only braces enclose.
        QCOMPARE(vault.autoSaveSettings(), AutoSaveSettings({false, false}));
        // Without a session there is no one to ask.
        QCOMPARE(run(vault.loadAutoSave()), AutoSaveSettings({false, false}));
        QVERIFY(f.server.requests().isEmpty());
    }

    void loadAutoSaveRefreshesAndKeepsTheLastAnswerOnFailure()
    {
        Fixture f;
        VaultEngine& vault = f.startLocked();
        // One switch differs from the initial {false, false}, so the comparison below can pass
        // only if the answer was really taken over.
        f.server.ok(settingsAnswer(false, true));
        QCOMPARE(run(vault.loadAutoSave()), AutoSaveSettings({false, true}));
        QCOMPARE(f.paths(), QStringList({QStringLiteral("GET ") + kAutoSavePath}));

        // A dropped connection and a 500 take different ways to failure; after both, the call
        // returns the last known {false, true} instead of falling back to the defaults.
        f.server.dropConnection();
        QCOMPARE(run(vault.loadAutoSave()), AutoSaveSettings({false, true}));
        f.server.fail(500, QStringLiteral("internal"));
        QCOMPARE(run(vault.loadAutoSave()), AutoSaveSettings({false, true}));
        QCOMPARE(vault.autoSaveSettings(), AutoSaveSettings({false, true}));
    }

    void setAutoSaveSendsTheChangeAndTakesTheServersAnswer()
    {
        Fixture f;
        VaultEngine& vault = f.startLocked(); // the token is all it needs
        // The server's answer holds both switches; it wins over what was asked.
        f.server.ok(settingsAnswer(true, true));
        // nullopt means "leave this switch alone". The request body checked below therefore holds
        // just the logins key, with no false or null for cards.
        const EngineResult result = run(vault.setAutoSave({true, std::nullopt}));
        QVERIFY(!result.error);
        QCOMPARE(result.status.state, engine::SessionState::Locked);
        QCOMPARE(f.server.lastRequest().method, QStringLiteral("POST"));
        QCOMPARE(f.server.lastRequest().url, kOrigin + kAutoSavePath);
        QCOMPARE(QString::fromUtf8(*f.server.lastRequest().body), QStringLiteral("{\"logins\":true}"));
        // cards was not part of the request, so its true can only come from the server's answer.
        QCOMPARE(vault.autoSaveSettings(), AutoSaveSettings({true, true}));
    }

    void setAutoSaveFailuresKeepTheSettings_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("state");
        QTest::newRow("signed out") << QStringLiteral("signed out") << QStringLiteral("signed_out")
                                    << QStringLiteral("signed-out");
        // Both this row and the next are a 401; the error code decides. "unauthorized" ends the
        // session, while "token_expired" is reported as a plain error and leaves the engine
        // locked.
        QTest::newRow("revoked session") << QStringLiteral("revoked") << QStringLiteral("signed_out")
                                         << QStringLiteral("signed-out");
        QTest::newRow("other 401") << QStringLiteral("other 401") << QStringLiteral("error")
                                   << QStringLiteral("locked");
        QTest::newRow("rate limited") << QStringLiteral("429") << QStringLiteral("rate_limited")
                                      << QStringLiteral("locked");
        QTest::newRow("no network") << QStringLiteral("network") << QStringLiteral("network")
                                    << QStringLiteral("locked");
    }

    void setAutoSaveFailuresKeepTheSettings()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, error);
        QFETCH(QString, state);
        Fixture f;
        VaultEngine& vault = scenario == QStringLiteral("signed out") ? f.start() : f.startLocked();
        // The last branch also serves the signed-out row. Its dropped connection is never met
        // there, because the test expects no request at all in that state.
        if (scenario == QStringLiteral("revoked"))
            f.server.fail(401, QStringLiteral("unauthorized"));
        else if (scenario == QStringLiteral("other 401"))
            f.server.fail(401, QStringLiteral("token_expired"));
        else if (scenario == QStringLiteral("429"))
            f.server.fail(429, QStringLiteral("slow_down"));
        else
            f.server.dropConnection();

        const EngineResult result = run(vault.setAutoSave({std::nullopt, true}));
        QCOMPARE(test::errorKeyOf(result.error), error);
        QCOMPARE(engine::toWord(result.status.state), state);
        QCOMPARE(vault.autoSaveSettings(), AutoSaveSettings({false, false}));
        // Exactly one request in the other rows means that a failed change is not sent again.
        QCOMPARE(f.server.requests().size(), scenario == QStringLiteral("signed out") ? 0 : 1);
        // A revoked session is also removed from the store, so the next start would not restore
        // it, and the status carries a notice for the user.
        if (scenario == QStringLiteral("revoked")) {
            QCOMPARE(result.status.notice, engine::StatusNotice::SignedOut);
            QVERIFY(!f.store->session);
        }
    }
};

QTEST_GUILESS_MAIN(TestAutoSave)
#include "TestAutoSave.moc"
