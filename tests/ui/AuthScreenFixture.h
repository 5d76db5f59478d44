#pragma once

// A real engine over a scripted server, brought to the state a screen stands for, with the screen's context.

#include "tests/support/EngineFixture.h"
#include "tests/ui/AuthTexts.h"
#include "tests/ui/ScreenTestContext.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>

namespace tamrel::test {

struct AuthScreenFixture
{
    Fixture engine;
    std::unique_ptr<ScreenTestContext> context;

    ScreenTestContext& signedOut(const QString& lang)
    {
        context = std::make_unique<ScreenTestContext>(engine.start(), authTexts(lang));
        return *context;
    }

    // Signed in with the password; the server asks for a second step by one of `methods`. A PIN record
    // for this computer exists, so "pin" stays offered.
    ScreenTestContext& twoFactor(const QString& lang, const QStringList& methods)
    {
        engine.store->pins.insert(kDeviceId, pinBlobFor(kDeviceId));
        engine::VaultEngine& vault = engine.start();
        engine.server.ok(account().preloginAnswer())
            .fail(401, QStringLiteral("two_factor_required"),
                  {{QStringLiteral("ticket"), QStringLiteral("t-1")},
                   {QStringLiteral("methods"), QJsonArray::fromStringList(methods)}});
        const engine::EngineResult result = run(vault.signIn({account().email, account().password, kDeviceId, false}));
        Q_ASSERT(result.status.state == QStringLiteral("two-factor"));
        engine.server.clearRequests();
        context = std::make_unique<ScreenTestContext>(vault, authTexts(lang));
        return *context;
    }

    // A stored session, locked; with a PIN record for this computer when `pin`.
    ScreenTestContext& locked(const QString& lang, bool pin)
    {
        if (pin)
            engine.store->pins.insert(kDeviceId, pinBlobFor(kDeviceId));
        context = std::make_unique<ScreenTestContext>(engine.startLocked(), authTexts(lang));
        return *context;
    }

    QString text(const QString& key) const { return context->dictionary().text(key); }
};

template <typename T = QWidget> T* child(const QWidget& screen, const QString& objectName)
{
    T* found = screen.findChild<T*>(objectName);
    if (!found)
        qFatal("no child named %s", qPrintable(objectName));
    return found;
}

// The requests sent to a path ending in `suffix`.
inline QList<engine::FetchRequest> requestsTo(const ScriptedServer& server, const QString& suffix)
{
    QList<engine::FetchRequest> found;
    for (const engine::FetchRequest& request : server.requests()) {
        if (request.url.endsWith(suffix))
            found.append(request);
    }
    return found;
}

// Rows for both page directions.
inline void addLanguageRows(const char* name, const std::function<void(QTestData&)>& columns)
{
    for (const char* lang : {"ar", "en"})
        columns(QTest::addRow("%s, %s", name, lang) << QString::fromLatin1(lang));
}

} // namespace tamrel::test
