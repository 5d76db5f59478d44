#pragma once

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
};

// The engine's `cache` dependency. `load` gives nothing for a missing, unreadable or invalid copy (or when
// the user turned the copy off); failures of save and clear throw and are swallowed by the engine.
class OfflineCopyStore
{
public:
    virtual ~OfflineCopyStore() = default;

    virtual QCoro::Task<std::optional<OfflineCopy>> load() = 0;
    virtual QCoro::Task<> save(OfflineCopy copy) = 0;
    virtual QCoro::Task<> clear() = 0;
};

} // namespace tamrel::engine
