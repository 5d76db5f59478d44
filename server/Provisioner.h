#pragma once

#include "crypto/AccountKeys.h"
#include "crypto/KeyHandle.h"
#include "crypto/SectionList.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tamrel::server {

class Database;

class ProvisioningError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct NewAccount
{
    QString email;
    QString password;
    crypto::KdfParams kdf = crypto::KdfParams::defaults();
    bool requireSecondFactor = false;
    QByteArray totpSecret; // raw bytes; empty for none
    int backupCodes = 0;
    bool emailVerified = true;
    bool suspended = false;
    bool keyPair = true; // a sharing key pair, without which the account sees no collections
};

// What provisioning keeps in memory to seal records for an account; the server stores none of the keys.
struct ProvisionedAccount
{
    qint64 id = 0;
    QString email;
    QString userId;
    crypto::KeyHandle vaultKey; // extractable
    QByteArray publicKey;       // empty without a key pair
    QByteArray totpSecret;
    QStringList backupCodes; // as the user types them
};

struct ProvisionedCollection
{
    QString id;
    qint64 organisationId = 0;
    QString name;
    crypto::KeyHandle key; // extractable, for sealing to members and sealing items
    qint64 keyVersion = 1;
};

// Creates what only the account owner's client or an administrator's would: accounts with their key
// material (made with crypto/provision exactly as a client opens it), sealed items and section lists,
// organisations, collections, members and their sealed collection keys. Writes straight to the database;
// Argon2id makes createAccount slow at the default cost.
class Provisioner
{
public:
    explicit Provisioner(Database& database) : m_database(database) {}

    // Throws ProvisioningError when the address is taken or the password is empty.
    ProvisionedAccount createAccount(const NewAccount& options);
    // Seals `item` under the account's vault key as a new item (version 1, the next revision); returns its id.
    QString addItem(const ProvisionedAccount& account, const QJsonObject& item);
    void setSections(const ProvisionedAccount& account, const crypto::SectionList& sections);

    qint64 createOrganisation(const QString& name, bool billingActive = true);
    void setBillingActive(qint64 organisationId, bool active);
    ProvisionedCollection createCollection(qint64 organisationId, const QString& name);
    // Makes `account` a member with `permission` ("READ", "EDIT", "MANAGE", or nullopt: sent without one) and
    // seals the current collection key to it. The account needs a key pair.
    void addMember(const ProvisionedCollection& collection, const ProvisionedAccount& account,
                   const std::optional<QString>& permission);
    // Seals `item` under the collection key as a new shared item (version 1); returns its id.
    QString addSharedItem(const ProvisionedCollection& collection, const QJsonObject& item);
    // A new collection key and version, sealed to `members` (its name is sealed again too); items sealed
    // under the old key stay as they are.
    void rotateKey(ProvisionedCollection& collection, const QList<ProvisionedAccount>& members);

private:
    void sealTo(const ProvisionedCollection& collection, const ProvisionedAccount& account);

    Database& m_database;
};

} // namespace tamrel::server
