#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace tamrel::host {

// What a host command answers: one JSON value, or a plain error text. The byte form of a command
// (HostCommands::invokeBytes) answers `bytes` instead of a value: nothing stands for null.
struct CommandResult
{
    bool ok = true;
    QJsonValue value = QJsonValue::Null;
    QString error;
    std::optional<QByteArray> bytes;

    static CommandResult success(QJsonValue value = QJsonValue::Null) { return {true, std::move(value), {}, {}}; }
    static CommandResult successBytes(std::optional<QByteArray> bytes)
    {
        return {true, QJsonValue::Null, {}, std::move(bytes)};
    }
    static CommandResult failure(QString text) { return {false, QJsonValue::Null, std::move(text), {}}; }
};

} // namespace tamrel::host
