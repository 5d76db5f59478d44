#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <memory>
#include <variant>

namespace tamrel::engine {

// A JSON object written with its members in the order they were added. QJsonObject sorts its keys; the
// records we write (request bodies, stored records, the offline copy) have a fixed member order.
class OrderedJsonObject
{
public:
    OrderedJsonObject& add(const QString& key, const QJsonValue& value);
    OrderedJsonObject& add(const QString& key, const OrderedJsonObject& nested);

    bool isEmpty() const { return m_members.isEmpty(); }
    // Compact JSON text (no insignificant white space), UTF-8.
    QByteArray toJson() const;

private:
    using Member = std::variant<QJsonValue, std::shared_ptr<const OrderedJsonObject>>;
    QList<std::pair<QString, Member>> m_members;
};

} // namespace tamrel::engine
