/*
 * Keeps named commands in two hash tables, one for JSON commands and one for their byte forms, and
 * runs them on request. Synchronous, pooled and deferred commands are all stored in the one
 * Deferred shape, so invoke has no case for how a command runs: the wrapper put around it at
 * registration decides when the reply comes. Both invoke paths look the name up, check the
 * arguments and then run, and a refusal goes through the same reply as a result.
 */
#include "host/HostCommands.h"

#include <QJsonArray>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

namespace tamrel::host {
namespace {

// An empty array passes, since all_of holds when there are no elements.
bool isByteArray(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(), [](const QJsonValue& element) {
        // The range tests come before the cast, so it only sees values an int can hold. 3.5 casts
        // to 3 and is refused as unequal; a non-number reads as -1.
        const double number = element.toDouble(-1);
        return element.isDouble() && number >= 0 && number <= 255 && number == static_cast<int>(number);
    });
}

QString argumentError(const QString& command, const QList<HostCommands::Argument>& arguments, const QJsonObject& given)
{
    for (const HostCommands::Argument& argument : arguments) {
        const QJsonValue value = given.value(argument.name);
        // A JSON null is not undefined, so it is refused as a wrong type rather than as missing.
        // Arguments the command does not declare are not looked at.
        if (value.isUndefined())
            return QStringLiteral("invalid args `%1` for command `%2`: missing").arg(argument.name, command);
        const bool typed = argument.type == HostCommands::ArgumentType::Text ? value.isString() : isByteArray(value);
        if (!typed)
            return QStringLiteral("invalid args `%1` for command `%2`: wrong type").arg(argument.name, command);
    }
    return {};
}

} // namespace

void HostCommands::addSync(const QString& name, QList<Argument> arguments, Run run)
{
    m_commands.insert(name, {std::move(arguments), [run = std::move(run)](const QJsonObject& given, Reply reply) {
                                 reply(run(given));
                             }});
}

void HostCommands::addAsync(const QString& name, QList<Argument> arguments, Run run)
{
    m_commands.insert(name, {std::move(arguments), [this, run = std::move(run)](const QJsonObject& given, Reply reply) {
                                 QPointer<HostCommands> self(this);
                                 // The job takes copies of `given` and `run`: the reference may be
                                 // gone once invoke returns, and the stored command must stay
                                 // usable for the next call.
                                 QThreadPool::globalInstance()->start([self, run, given, reply = std::move(reply)] {
                                     CommandResult result = run(given);
                                     // Replies belong to the main thread, where the caller lives.
                                     if (self)
                                         QMetaObject::invokeMethod(
                                             self.data(), [reply, result] { reply(result); }, Qt::QueuedConnection);
                                 });
                             }});
}

void HostCommands::addDeferred(const QString& name, QList<Argument> arguments, Deferred run)
{
    m_commands.insert(name, {std::move(arguments), std::move(run)});
}

void HostCommands::addSyncBytes(const QString& name, QList<Argument> arguments, RunBytes run)
{
    // A table of its own lets the byte form share its command's name without replacing it.
    m_byteCommands.insert(name, {std::move(arguments), std::move(run)});
}

void HostCommands::invokeBytes(const QString& name, const QJsonObject& arguments, const QByteArray& payload,
                               Reply reply)
{
    const auto found = m_byteCommands.constFind(name);
    if (found == m_byteCommands.constEnd()) {
        reply(CommandResult::failure(QStringLiteral("command %1 not found").arg(name)));
        return;
    }
    if (const QString error = argumentError(name, found->arguments, arguments); !error.isEmpty()) {
        reply(CommandResult::failure(error));
        return;
    }
    reply(found->run(arguments, payload));
}

void HostCommands::invoke(const QString& name, const QJsonObject& arguments, Reply reply)
{
    const auto found = m_commands.constFind(name);
    if (found == m_commands.constEnd()) {
        reply(CommandResult::failure(QStringLiteral("command %1 not found").arg(name)));
        return;
    }
    if (const QString error = argumentError(name, found->arguments, arguments); !error.isEmpty()) {
        reply(CommandResult::failure(error));
        return;
    }
    found->run(arguments, std::move(reply));
}

} // namespace tamrel::host

#include "moc_HostCommands.cpp"
