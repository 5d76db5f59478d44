/*
 * Builds the context strings that tie keys and ciphertexts to a purpose, joining a fixed prefix
 * with one or more ids. The same bytes are needed again to open what was sealed under them, so
 * changing a prefix, the letter case or the order of the ids makes existing data unreadable. Item
 * and collection ids pass through requireUuidV4; device, user and member ids are not checked here.
 */
#include "crypto/Contexts.h"

#include "crypto/Identifiers.h"

namespace tamrel::crypto::contexts {
namespace {

QString itemIdOf(QStringView id)
{
    return requireUuidV4(id, u"Item");
}

QString collectionIdOf(QStringView id)
{
    return requireUuidV4(id, u"Collection");
}

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace

QByteArray itemBody(QStringView itemId)
{
    return utf8(QStringLiteral("tamrel/v1/item/") + itemIdOf(itemId));
}

// Only the prefix differs from itemBody, which is enough to keep an item's name and body from
// being swapped.
QByteArray itemName(QStringView itemId)
{
    return utf8(QStringLiteral("tamrel/v1/name/") + itemIdOf(itemId));
}

QByteArray vaultKeyForPin(QStringView deviceId)
{
    return utf8(QStringLiteral("tamrel/v1/vault-key/pin/") + deviceId.toString());
}

QByteArray helloChallenge(QStringView deviceId)
{
    return utf8(QStringLiteral("tamrel/v1/hello-challenge/") + deviceId.toString().toLower());
}

QByteArray vaultKeyForHello(QStringView deviceId)
{
    return utf8(QStringLiteral("tamrel/v1/vault-key/hello/") + deviceId.toString().toLower());
}

QByteArray privateKey(QStringView userId)
{
    return utf8(QStringLiteral("tamrel/v1/private-key/") + userId.toString());
}

QString collectionKey(QStringView collectionId, QStringView memberId, qint64 keyVersion)
{
    return QStringLiteral("tamrel/v1/collection-key/") + collectionIdOf(collectionId) + u'/' + memberId.toString() +
           QStringLiteral("/v") + QString::number(keyVersion);
}

QByteArray collectionName(QStringView collectionId)
{
    return utf8(QStringLiteral("tamrel/v1/collection-name/") + collectionIdOf(collectionId));
}

QByteArray sharedItem(QStringView collectionId, QStringView itemId)
{
    // Resolved in its own statement because the operands of + have no fixed order: the collection
    // id is thus checked before the item id.
    const QString collection = collectionIdOf(collectionId);
    return utf8(QStringLiteral("tamrel/v1/shared-item/") + collection + u'/' + itemIdOf(itemId));
}

QByteArray sharedName(QStringView collectionId, QStringView itemId)
{
    const QString collection = collectionIdOf(collectionId);
    return utf8(QStringLiteral("tamrel/v1/shared-name/") + collection + u'/' + itemIdOf(itemId));
}

} // namespace tamrel::crypto::contexts
