#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tamrel::engine {

// What the server gave for one device and account, kept so that the vault opens with the master password
// when the server cannot be reached. Holds no key in the clear.
struct OfflineCopy
{
    QString deviceId;
    QString email;
    qint64 revision = 0;
    QJsonObject vaultKey;                  // the vault-key record
    QJsonArray items;                      // server item records
    QJsonValue folders = QJsonValue::Null; // folder record or null
    // The items' JSON text as read and not yet checked; `items` stays empty until openOfflineCopyItems()
    // takes it. Reading defers the items so that a wrong master password costs no parsing of them.
    QByteArray uncheckedItems;
};

// The engine's `cache` dependency. `load` gives nothing for a missing, unreadable or invalid copy (or when
// the user turned the copy off); it may leave the item records unchecked (OfflineCopy::uncheckedItems),
// which the engine checks once the master password proved right. Failures of save and clear throw and are
// swallowed by the engine.
class OfflineCopyStore
{
public:
    virtual ~OfflineCopyStore() = default;

    virtual QCoro::Task<std::optional<OfflineCopy>> load() = 0;
    virtual QCoro::Task<> save(OfflineCopy copy) = 0;
    virtual QCoro::Task<> clear() = 0;
};

} // namespace tamrel::engine
