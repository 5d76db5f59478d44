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
    // Only the part before the items was read (OfflineCopyStore::loadKeyPart): `items` and `folders` are
    // not known yet, and the whole copy has to be loaded before it can be used.
    bool itemsUnread = false;
};

// The engine's `cache` dependency. `load` gives nothing for a missing, unreadable or invalid copy (or when
// the user turned the copy off); it may leave the item records unchecked (OfflineCopy::uncheckedItems),
// which the engine checks once the master password proved right. Failures of save and clear throw StoreError
// and are swallowed by the engine.
class OfflineCopyStore
{
public:
    virtual ~OfflineCopyStore() = default;

    virtual QCoro::Task<std::optional<OfflineCopy>> load() = 0;
    // As load, but it may stop before the item records, which are most of the copy: enough to check the
    // master password against the vault-key record (the result then has `itemsUnread` set). A store that
    // cannot read a part of the copy loads it whole.
    virtual QCoro::Task<std::optional<OfflineCopy>> loadKeyPart() { return load(); }
    virtual QCoro::Task<> save(OfflineCopy copy) = 0;
    virtual QCoro::Task<> clear() = 0;
};

} // namespace tamrel::engine
