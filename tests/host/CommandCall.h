#pragma once

#include "host/CommandResult.h"
#include "host/HostCommands.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace tamrel::test {

// Invokes a host command and runs the event loop until it replies. A command that never replies comes back
// as the failure "no reply" after `timeoutMs`, so a hang fails the test instead of stalling it.
inline host::CommandResult invokeAndWait(host::HostCommands& commands, const QString& name,
                                         const QJsonObject& arguments = {}, int timeoutMs = 20000)
{
    std::optional<host::CommandResult> result;
    QEventLoop loop;
    commands.invoke(name, arguments, [&result, &loop](host::CommandResult reply) {
        result = std::move(reply);
        loop.quit();
    });
    if (!result) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result.value_or(host::CommandResult::failure(QStringLiteral("no reply")));
}

} // namespace tamrel::test
