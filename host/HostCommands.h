#pragma once

#include "host/CommandResult.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace tamrel::host {

// The host's commands by name: each declares its arguments, which are checked before it runs, and answers
// one JSON value or an error text. Synchronous commands run on the main thread; asynchronous ones on the
// global thread pool, their reply delivered back on the main thread. Use from the main thread.
class HostCommands : public QObject
{
    Q_OBJECT

public:
    enum class ArgumentType { Text, Bytes }; // Bytes: a JSON array of integers 0 to 255
    struct Argument
    {
        QString name;
        ArgumentType type = ArgumentType::Text;
    };
    // Called exactly once, on the main thread.
    using Reply = std::function<void(CommandResult)>;
    using Run = std::function<CommandResult(const QJsonObject& arguments)>;
    // For commands that are asynchronous by nature (network): must call `reply` once, on the main thread.
    using Deferred = std::function<void(const QJsonObject& arguments, Reply reply)>;

    using QObject::QObject;

    void addSync(const QString& name, QList<Argument> arguments, Run run);
    void addAsync(const QString& name, QList<Argument> arguments, Run run);
    void addDeferred(const QString& name, QList<Argument> arguments, Deferred run);

    // The byte form of a synchronous command, for a payload too large to travel well as JSON text (the
    // offline copy): `payload` goes in and CommandResult::bytes comes out as they are, with no conversion.
    // It shares the name of the command it stands beside but is reached only through invokeBytes.
    using RunBytes = std::function<CommandResult(const QJsonObject& arguments, const QByteArray& payload)>;
    void addSyncBytes(const QString& name, QList<Argument> arguments, RunBytes run);

    // Runs the named command. An unknown name, a missing argument or one of the wrong type is refused with
    // an error text before anything runs.
    void invoke(const QString& name, const QJsonObject& arguments, Reply reply);
    // As invoke, for the byte form of the named command.
    void invokeBytes(const QString& name, const QJsonObject& arguments, const QByteArray& payload, Reply reply);
    QStringList names() const { return m_commands.keys(); }

private:
    struct Command
    {
        QList<Argument> arguments;
        Deferred run;
    };
    struct ByteCommand
    {
        QList<Argument> arguments;
        RunBytes run;
    };
    QHash<QString, Command> m_commands;
    QHash<QString, ByteCommand> m_byteCommands;
};

} // namespace tamrel::host
