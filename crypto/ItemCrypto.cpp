/*
 * Encrypts an item's JSON and decrypts its body again, with associated data built from the item's
 * id, so a body moved to a different id fails to open.
 */
#include "crypto/ItemCrypto.h"

#include "crypto/Contexts.h"
#include "crypto/Identifiers.h"
#include "crypto/detail/SealedJson.h"

namespace tamrel::crypto {

SealedItem sealItem(const KeyHandle& vaultKey, QStringView itemId, const QJsonObject& item)
{
    const QString id = requireUuidV4(itemId, u"Item");
    return detail::sealItemWithContexts(vaultKey, id, item, contexts::itemBody(id), contexts::itemName(id));
}

QJsonValue openItem(const KeyHandle& vaultKey, const SealedItem& sealed)
{
    // Only the body is decrypted; the name envelope is left untouched.
    return detail::openJsonEnvelope(vaultKey, sealed.body, contexts::itemBody(sealed.id),
                                    QStringLiteral("Vault item is not valid JSON"));
}

} // namespace tamrel::crypto
