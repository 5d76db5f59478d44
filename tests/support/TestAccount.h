#pragma once

#include "crypto/AccountKeys.h"
#include "crypto/Encoding.h"
#include "crypto/Identifiers.h"
#include "crypto/ItemCrypto.h"
#include "crypto/provision/AccountProvisioning.h"

#include <QChar>
#include <QJsonObject>
#include <QString>

namespace tamrel::test {

// An account made the way the server makes one, with what its answers carry: the vault-key record, the
// prelogin answer and sealed server item records.
struct TestAccount
{
    QString email = QStringLiteral("amal@example.com");
    QString password = QStringLiteral("correct horse battery");
    crypto::KdfParams params;
    // Has to stay declared after `password`: members are initialised in declaration order, and
    // this one's initialiser reads the password.
    crypto::provision::ProvisionedAccount provisioned;

    // The smallest accepted cost keeps tests fast; pass defaults where the cost is the point.
    static crypto::KdfParams minimumCost() { return {19456, 2, 1}; }

    explicit TestAccount(crypto::KdfParams cost = minimumCost());

    QJsonObject kdfParamsJson() const;
    QJsonObject preloginAnswer() const;
    QJsonObject vaultKeyRecord() const;
    QString authHashBase64() const;
    QJsonObject serverItem(const QString& id, const QJsonObject& item, qint64 version = 1, qint64 revision = 1) const;
    // The item record sealed in `sealed` (a server item, or the body a client sends to store item `id`),
    // opened with the vault key as only the account's own devices could.
    QJsonObject openItem(const QString& id, const QJsonObject& sealed) const;
};

// A well-formed session token of the given client kind ("d" desktop, "m" mobile, "w" web).
QString sessionToken(QChar kind = u'd', QChar fill = u'A');

} // namespace tamrel::test
