/*
 * Brings an engine to the signed-out, second-factor or locked state and then builds the screen
 * context on top of it. Each of the three calls replaces context, which destroys the previous one
 * and ends the life of any reference to it. One of them has to run before text(), which reads
 * through context.
 */
#include "tests/ui/AuthScreenFixture.h"

namespace tamrel::test {

ScreenTestContext& AuthScreenFixture::signedOut(const QString& lang)
{
    context = std::make_unique<ScreenTestContext>(engine.start(), authTexts(lang));
    return *context;
}

ScreenTestContext& AuthScreenFixture::twoFactor(const QString& lang, const QStringList& methods)
{
    // The PIN record is stored before the engine starts, so it is there from the start.
    engine.store->pins.insert(kDeviceId, pinBlobFor(kDeviceId));
    engine::VaultEngine& vault = engine.start();
    // The answers are scripted in the order sign-in asks for them: first the prelogin answer, then
    // the refusal that carries the ticket and the methods.
    engine.server.ok(account().preloginAnswer())
        .fail(401, QStringLiteral("two_factor_required"),
              {{QStringLiteral("ticket"), QStringLiteral("t-1")},
               {QStringLiteral("methods"), QJsonArray::fromStringList(methods)}});
    const engine::EngineResult result = run(vault.signIn({account().email, account().password, kDeviceId, false}));
    Q_ASSERT(result.status.state == engine::SessionState::TwoFactor);
    // Forgets the requests of this sign-in, so a test sees only what its screen sends.
    engine.server.clearRequests();
    context = std::make_unique<ScreenTestContext>(vault, authTexts(lang));
    return *context;
}

ScreenTestContext& AuthScreenFixture::locked(const QString& lang, bool pin)
{
    if (pin)
        engine.store->pins.insert(kDeviceId, pinBlobFor(kDeviceId));
    context = std::make_unique<ScreenTestContext>(engine.startLocked(), authTexts(lang));
    return *context;
}

QList<engine::FetchRequest> requestsTo(const ScriptedServer& server, const QString& suffix)
{
    QList<engine::FetchRequest> found;
    for (const engine::FetchRequest& request : server.requests()) {
        // The suffix is compared with the end of the whole URL, so a query string after the path
        // would prevent a match.
        if (request.url.endsWith(suffix))
            found.append(request);
    }
    return found;
}

void addLanguageRows(const char* name, const std::function<void(QTestData&)>& columns)
{
    // A name of "empty" gives the rows "empty, ar" and "empty, en". The language is already
    // streamed in as the first column, so the test must declare that column first and `columns`
    // adds the values after it.
    for (const char* lang : {"ar", "en"})
        columns(QTest::addRow("%s, %s", name, lang) << QString::fromLatin1(lang));
}

} // namespace tamrel::test
