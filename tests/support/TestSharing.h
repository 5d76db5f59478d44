#pragma once

// Collections shared with a test account, made the way the server holds them: the member's key pair sealed
// under the vault key, each collection key sealed to the member, names and items under the collection key.

#include "crypto/Encoding.h"
#include "crypto/KeyHandle.h"
#include "crypto/SharingCrypto.h"
#include "crypto/provision/ContentKeys.h"
#include "crypto/provision/SharingProvisioning.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tamrel::test {

struct TestCollection
{
    TestCollection(QString collectionId, QString collectionName, std::optional<QString> collectionPermission,
                   qint64 version = 1)
        : id(std::move(collectionId)), name(std::move(collectionName)), permission(std::move(collectionPermission)),
          keyVersion(version)
    {}

    // Used in sealing the items, the name and the collection key, so it should not change once an
    // item has been added.
    QString id;
    QString name;
    std::optional<QString> permission; // absent means read-only
    qint64 keyVersion = 1;
    crypto::KeyHandle key = crypto::provision::newContentKey(true); // sealing to a member exports it
    QJsonArray items;

    // The shared item record of `item` under this collection's key.
    QJsonObject itemRecord(const QString& itemId, const QJsonObject& item, qint64 version = 1) const;
    TestCollection& addItem(const QString& itemId, const QJsonObject& item, qint64 version = 1);
};

// One member's view of the shared collections: what GET …/shared answers for it.
class TestSharing
{
public:
    explicit TestSharing(const crypto::KeyHandle& vaultKey, QString userId = QStringLiteral("member-7"));

    QJsonObject answer(const QList<TestCollection>& collections) const;

private:
    QJsonObject collectionRecord(const TestCollection& collection) const;

    // Must stay declared before `m_keys`, whose initialiser reads it after the constructor
    // argument has been moved in here.
    QString m_userId;
    crypto::sharing::PrivateKeyRecord m_keys;
};

} // namespace tamrel::test
