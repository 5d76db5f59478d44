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

    ScreenTestContext& signedOut(const QString& lang);
    // Signed in with the password; the server asks for a second step by one of `methods`. A PIN record
    // for this computer exists, so "pin" stays offered.
    ScreenTestContext& twoFactor(const QString& lang, const QStringList& methods);
    // A stored session, locked; with a PIN record for this computer when `pin`.
    ScreenTestContext& locked(const QString& lang, bool pin);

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
QList<engine::FetchRequest> requestsTo(const ScriptedServer& server, const QString& suffix);

// Rows for both page directions.
void addLanguageRows(const char* name, const std::function<void(QTestData&)>& columns);

} // namespace tamrel::test
