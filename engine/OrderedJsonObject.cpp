/*
 * Writes the braces, commas and colons itself, so members come out in the order add() received
 * them, and leaves the escaping of keys and plain values to QJsonDocument. Nested ordered objects
 * are written by recursive toJson() calls.
 */
#include "engine/OrderedJsonObject.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tamrel::engine {
namespace {

QByteArray valueJson(const QJsonValue& value)
{
    // The document writer takes only arrays and objects; write a one-element array and strip it.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For the string a, the array text is ["a"], five bytes; dropping one at each end leaves "a"
    // with its quotes.
    return array.sliced(1, array.size() - 2);
}

} // namespace

OrderedJsonObject& OrderedJsonObject::add(const QString& key, const QJsonValue& value)
{
    m_members.append({key, Member(value)});
    return *this;
}

OrderedJsonObject& OrderedJsonObject::add(const QString& key, const OrderedJsonObject& nested)
{
    // The nested object is copied here, so later additions to the caller's object do not reach
    // this one.
    m_members.append({key, Member(std::make_shared<const OrderedJsonObject>(nested))});
    return *this;
}

QByteArray OrderedJsonObject::toJson() const
{
    QByteArray out("{");
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            out.append(',');
        const auto& [key, member] = m_members[i];
        out.append(valueJson(key));
        out.append(':');
        if (const auto* value = std::get_if<QJsonValue>(&member))
            out.append(valueJson(*value));
        else
            out.append(std::get<std::shared_ptr<const OrderedJsonObject>>(member)->toJson());
    }
    out.append('}');
    return out;
}

} // namespace tamrel::engine
