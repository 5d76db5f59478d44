#pragma once

#include <QJsonValue>
#include <QString>

namespace tamrel::host {

// What a host command answers: one JSON value, or a plain error text.
struct CommandResult
{
    bool ok = true;
    QJsonValue value = QJsonValue::Null;
    QString error;

    static CommandResult success(QJsonValue value = QJsonValue::Null) { return {true, std::move(value), {}}; }
    static CommandResult failure(QString text) { return {false, QJsonValue::Null, std::move(text)}; }
};

} // namespace tamrel::host
