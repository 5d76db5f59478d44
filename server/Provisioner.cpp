/*
 * Seals account, item and collection data in memory and writes the sealed form to the database.
 * createAccount returns the vault key that addItem and setSections seal under, and
 * createCollection returns the collection key that addSharedItem seals under and that sealTo
 * passes on to members. The tables get those keys only in wrapped or sealed form, so a caller must
 * keep the returned structs for as long as it wants to add records. Methods that write several
 * dependent rows group them in a Transaction and commit last, so a throw on the way leaves that
 * group uncommitted.
 */
#include "server/Provisioner.h"

#include "crypto/Identifiers.h"
#include "crypto/ItemCrypto.h"
#include "crypto/Random.h"
#include "crypto/SharingCrypto.h"
#include "crypto/provision/AccountProvisioning.h"
#include "crypto/provision/ContentKeys.h"
#include "crypto/provision/SharingProvisioning.h"
#include "server/Accounts.h"
#include "server/Database.h"
#include "server/Secrets.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

namespace tamrel::server {
namespace {

// Without look-alike characters, so codes read back from paper are typed right.
constexpr char kBackupAlphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";

// Ten characters with a hyphen after the fifth, shaped like abcde-23456. The hyphen only helps
// reading and carries no entropy; ten draws from 31 characters give about 49.5 bits.
QString newBackupCode()
{
    // Minus one for the literal's terminating zero, which leaves 31 characters.
    constexpr quint32 size = sizeof kBackupAlphabet - 1;
    QString code;
    for (int i = 0; i < 10; ++i) {
        if (i == 5)
            code.append(u'-');
        quint32 value = 0;
        // 4294967292 is the largest multiple of 31 that fits, so the four values from there up are
        // drawn again. Without that, value % 31 would favour the first four characters of the
        // alphabet.
        do {
            value = crypto::randomUint32();
        } while (value >= 0xffffffffu - (0xffffffffu % size));
        code.append(QLatin1Char(kBackupAlphabet[value % size]));
    }
    return code;
}

// UTC with a fixed three-digit millisecond part, so comparing two stored stamps as text also
// compares them in time.
QString nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

// Checks the input, derives the keys, then writes the account row, its backup codes and its key
// pair in one transaction. The plain backup codes leave only through the returned struct; the
// database gets a salted verifier of each.
ProvisionedAccount Provisioner::createAccount(const NewAccount& options)
{
    const QString email = Accounts::normalizeEmail(options.email);
    if (email.isEmpty() || options.password.isEmpty())
        throw ProvisioningError("an account needs an e-mail address and a password");
    // Compares the normalised address, the same form that is inserted below. Asking before the key
    // derivation means a taken address fails without paying for Argon2id.
    if (m_database.scalar(QStringLiteral("SELECT id FROM accounts WHERE email = ?"), {email}).isValid())
        throw ProvisioningError(
            (QStringLiteral("an account for ") + email + QStringLiteral(" already exists")).toStdString());

    // Runs before this method opens its transaction, so the slow derivation does not lengthen it.
    const crypto::provision::ProvisionedAccount keys =
        crypto::provision::provisionAccount(options.password, options.kdf);
    const Verifier auth = makeVerifier(keys.authHash.view(), kAuthPurpose);
    ProvisionedAccount account;
    account.email = email;
    account.userId = crypto::newItemId();
    account.vaultKey = keys.vaultKey;
    account.totpSecret = options.totpSecret;

    Transaction transaction(m_database);
    // The vault key goes in wrapped, and the auth hash only as salt and verifier. An empty TOTP
    // secret is stored as NULL, not as an empty blob.
    m_database.run(
        QStringLiteral("INSERT INTO accounts (email, user_id, kdf_salt, kdf_memory, kdf_iterations, kdf_parallelism,"
                       " auth_salt, auth_verifier, wrapped_vault_key, wrap_iv, wrap_tag, email_verified, suspended,"
                       " require_second_factor, totp_secret) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {email, account.userId, keys.kdfSalt, qint64(options.kdf.memoryKib), qint64(options.kdf.iterations),
         qint64(options.kdf.parallelism), auth.salt, auth.hash, keys.wrappedVaultKey.ciphertext,
         keys.wrappedVaultKey.iv, keys.wrappedVaultKey.tag, options.emailVerified, options.suspended,
         options.requireSecondFactor, options.totpSecret.isEmpty() ? QVariant() : QVariant(options.totpSecret)});
    // The row id is needed from here on: the backup codes refer to it and the key pair update
    // selects by it.
    account.id = m_database.scalar(QStringLiteral("SELECT id FROM accounts WHERE email = ?"), {email}).toLongLong();

    for (int i = 0; i < options.backupCodes; ++i) {
        const QString code = newBackupCode();
        // The verifier covers the code without its hyphen, so whatever checks a typed code has to
        // remove the hyphen before hashing; abcde-23456 is hashed as abcde23456.
        QString normalized = code;
        normalized.remove(u'-');
        const Verifier verifier = makeVerifier(normalized.toUtf8(), kBackupCodePurpose);
        m_database.run(QStringLiteral("INSERT INTO backup_codes (account_id, salt, verifier) VALUES (?, ?, ?)"),
                       {account.id, verifier.salt, verifier.hash});
        account.backupCodes.append(code);
    }

    // The private key is stored only in encrypted form, made with the vault key and user id set
    // above. Without a pair publicKey stays empty, and sealTo then refuses the account.
    if (options.keyPair) {
        const crypto::sharing::PrivateKeyRecord pair =
            crypto::provision::generateKeyPair(account.vaultKey, account.userId);
        account.publicKey = pair.publicKey;
        m_database.run(QStringLiteral("UPDATE accounts SET public_key = ?, encrypted_private_key = ?,"
                                      " private_key_iv = ?, private_key_tag = ? WHERE id = ?"),
                       {pair.publicKey, pair.encryptedPrivateKey.ciphertext, pair.encryptedPrivateKey.iv,
                        pair.encryptedPrivateKey.tag, account.id});
    }
    transaction.commit();
    return account;
}

// The item is sealed before the transaction opens, so a sealing error touches no row.
QString Provisioner::addItem(const ProvisionedAccount& account, const QJsonObject& item)
{
    const crypto::SealedItem sealed = crypto::sealItem(account.vaultKey, crypto::newItemId(), item);
    Transaction transaction(m_database);
    // Raises the account's revision first and then reads it back, so the item carries the new
    // number: an account at 7 moves to 8 and the item is stored with 8. Both steps and the insert
    // share the transaction, which keeps the counter and the item in step.
    m_database.run(QStringLiteral("UPDATE accounts SET revision = revision + 1 WHERE id = ?"), {account.id});
    const qint64 revision =
        m_database.scalar(QStringLiteral("SELECT revision FROM accounts WHERE id = ?"), {account.id}).toLongLong();
    m_database.run(QStringLiteral("INSERT INTO items (account_id, id, ciphertext, iv, tag, encrypted_name, name_iv,"
                                  " name_tag, version, revision, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)"),
                   {account.id, sealed.id, sealed.body.ciphertext, sealed.body.iv, sealed.body.tag,
                    sealed.name.ciphertext, sealed.name.iv, sealed.name.tag, revision, nowIso()});
    transaction.commit();
    return sealed.id;
}

// Replaces the whole stored list; sections missing from the argument are gone afterwards.
void Provisioner::setSections(const ProvisionedAccount& account, const crypto::SectionList& sections)
{
    const crypto::EncryptedEnvelope sealed = crypto::folders::seal(account.vaultKey, sections);
    // With no row yet the scalar is invalid and converts to 0, so the first list gets version 1; a
    // stored version 4 becomes 5.
    const QVariant stored =
        m_database.scalar(QStringLiteral("SELECT version FROM folders WHERE account_id = ?"), {account.id});
    m_database.run(QStringLiteral("INSERT OR REPLACE INTO folders (account_id, ciphertext, iv, tag, version)"
                                  " VALUES (?, ?, ?, ?, ?)"),
                   {account.id, sealed.ciphertext, sealed.iv, sealed.tag, stored.toLongLong() + 1});
}

qint64 Provisioner::createOrganisation(const QString& name, bool billingActive)
{
    QSqlQuery query = m_database.run(QStringLiteral("INSERT INTO organisations (name, billing_active) VALUES (?, ?)"),
                                     {name, billingActive});
    return query.lastInsertId().toLongLong();
}

// An id that matches no organisation updates no row.
void Provisioner::setBillingActive(qint64 organisationId, bool active)
{
    m_database.run(QStringLiteral("UPDATE organisations SET billing_active = ? WHERE id = ?"),
                   {active, organisationId});
}

// The insert stores the name sealed under the new key, but not the key. Nobody can be given the
// key except through the returned struct, by way of addMember or rotateKey.
ProvisionedCollection Provisioner::createCollection(qint64 organisationId, const QString& name)
{
    ProvisionedCollection collection;
    collection.id = crypto::newItemId();
    collection.organisationId = organisationId;
    collection.name = name;
    collection.key = crypto::provision::newContentKey(true);
    const crypto::EncryptedEnvelope sealedName =
        crypto::provision::sealCollectionName(collection.key, collection.id, name);
    m_database.run(
        QStringLiteral("INSERT INTO collections (id, organisation_id, encrypted_name, name_iv, name_tag,"
                       " key_version) VALUES (?, ?, ?, ?, ?, ?)"),
        {collection.id, organisationId, sealedName.ciphertext, sealedName.iv, sealedName.tag, collection.keyVersion});
    return collection;
}

// Stores the collection's current key sealed to one account's public key. The context is built
// from the same collection id, user id and key version that identify the recipient and the row, so
// the struct's key and keyVersion must belong together when this is called.
void Provisioner::sealTo(const ProvisionedCollection& collection, const ProvisionedAccount& account)
{
    if (account.publicKey.isEmpty())
        throw ProvisioningError(
            (QStringLiteral("the account ") + account.email + QStringLiteral(" has no key pair")).toStdString());
    const crypto::sharing::SealedKey sealed = crypto::provision::sealCollectionKey(
        collection.key, account.publicKey,
        crypto::sharing::collectionKeyContext(collection.id, account.userId, collection.keyVersion));
    m_database.run(QStringLiteral("INSERT OR REPLACE INTO collection_seals (collection_id, account_id, key_version,"
                                  " ephemeral_public_key, key_iv, sealed_key, key_tag) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {collection.id, account.id, collection.keyVersion, sealed.ephemeralPublicKey, sealed.iv,
                    sealed.ciphertext, sealed.tag});
}

// The membership row and the sealed key go in together: if sealTo throws because the account has
// no key pair, the commit is not reached. A missing permission is stored as NULL.
void Provisioner::addMember(const ProvisionedCollection& collection, const ProvisionedAccount& account,
                            const std::optional<QString>& permission)
{
    Transaction transaction(m_database);
    m_database.run(QStringLiteral("INSERT OR REPLACE INTO collection_members (collection_id, account_id, permission)"
                                  " VALUES (?, ?, ?)"),
                   {collection.id, account.id, permission ? QVariant(*permission) : QVariant()});
    sealTo(collection, account);
    transaction.commit();
}

// Records the key version next to the ciphertext, because rotateKey leaves older items under their
// old key and the version tells which key an item needs. A single insert, so it opens no
// transaction.
QString Provisioner::addSharedItem(const ProvisionedCollection& collection, const QJsonObject& item)
{
    const crypto::SealedItem sealed =
        crypto::sharing::sealSharedItem(collection.key, collection.id, crypto::newItemId(), item);
    m_database.run(QStringLiteral("INSERT INTO shared_items (collection_id, id, ciphertext, iv, tag, encrypted_name,"
                                  " name_iv, name_tag, key_version, version, updated_at)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)"),
                   {collection.id, sealed.id, sealed.body.ciphertext, sealed.body.iv, sealed.body.tag,
                    sealed.name.ciphertext, sealed.name.iv, sealed.name.tag, collection.keyVersion, nowIso()});
    return sealed.id;
}

void Provisioner::rotateKey(ProvisionedCollection& collection, const QList<ProvisionedAccount>& members)
{
    // The struct changes first because sealTo reads the key and version from it; a collection at
    // version 1 writes its seals as version 2. An account left out of `members` gets no seal for
    // the new key.
    collection.key = crypto::provision::newContentKey(true);
    ++collection.keyVersion;
    const crypto::EncryptedEnvelope sealedName =
        crypto::provision::sealCollectionName(collection.key, collection.id, collection.name);
    Transaction transaction(m_database);
    m_database.run(QStringLiteral("UPDATE collections SET encrypted_name = ?, name_iv = ?, name_tag = ?,"
                                  " key_version = ? WHERE id = ?"),
                   {sealedName.ciphertext, sealedName.iv, sealedName.tag, collection.keyVersion, collection.id});
    for (const ProvisionedAccount& member : members)
        sealTo(collection, member);
    transaction.commit();
}

} // namespace tamrel::server
