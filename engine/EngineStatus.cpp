/*
 * Turns a session status and the result of an operation into JSON. A status writes null for an
 * optional value it does not have, while a result leaves the key out. `EngineResult::toJson` nests
 * the whole status under "status", so one object carries both.
 */
#include "engine/EngineStatus.h"

#include <QJsonArray>

namespace tamrel::engine {
namespace {

QJsonValue orNull(const std::optional<QString>& value)
{
    // Both arms are spelled as QJsonValue because the conditional needs one common type.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<qint64>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject EngineStatus::toJson() const
{
    QJsonObject json{{QStringLiteral("state"), toWord(state)},
                     {QStringLiteral("email"), orNull(email)},
                     {QStringLiteral("deviceId"), orNull(deviceId)},
                     {QStringLiteral("lockAt"), orNull(lockAt)},
                     {QStringLiteral("itemCount"), orNull(itemCount)},
                     {QStringLiteral("methods"), QJsonArray::fromStringList(methods)},
                     {QStringLiteral("notice"), notice ? QJsonValue(toWord(*notice)) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("pin"), pin}};
    // A reader has to take a missing "offline" or "hello" as false; "pin" is written either way.
    if (offline)
        json.insert(QStringLiteral("offline"), true);
    if (hello)
        json.insert(QStringLiteral("hello"), true);
    return json;
}

QJsonObject EngineResult::toJson() const
{
    QJsonObject json{{QStringLiteral("status"), status.toJson()}};
    if (error)
        json.insert(QStringLiteral("error"), toKey(*error));
    if (attemptsLeft)
        json.insert(QStringLiteral("attemptsLeft"), *attemptsLeft);
    return json;
}

} // namespace tamrel::engine
