#pragma once

#include "crypto/AccountKeys.h"
#include "crypto/CryptoError.h"
#include "crypto/Encoding.h"
#include "crypto/ItemCrypto.h"
#include "crypto/KeyHandle.h"
#include "crypto/SharingCrypto.h"
#include "engine/ApiClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tamrel::test {

// The server's records as a client opens and makes them, with the client's cryptography.

QByteArray base64Field(const QJsonObject& object, const char* name);

crypto::KeyHandle unwrapVaultKeyRecord(const crypto::KeyHandle& encKey, const QJsonObject& record);

crypto::SealedItem sealedItemOf(const QJsonObject& record);

engine::SealedItemFields fieldsOf(const crypto::SealedItem& sealed);

// The `name` of an own item record.
QString itemName(const crypto::KeyHandle& vaultKey, const QJsonObject& record);

// The smallest item record the client accepts.
QJsonObject loginItem(const QString& name);

// One collection of the shared answer, opened as a member's client opens it.
struct OpenedCollection
{
    QString id;
    QString name;
    QString permission; // empty when the record has none
    // Read from the collection record itself, not from its seal, which carries a version of its
    // own.
    qint64 keyVersion = 0;
    crypto::KeyHandle key;
    QStringList itemNames; // of the items that open, in answer order
};

QList<OpenedCollection> openSharedAnswer(const QJsonObject& shared, const crypto::KeyHandle& vaultKey);

} // namespace tamrel::test
