/*
 * Small helpers that keep the command line's wording for items apart from the stored field names,
 * and turn an item's secret into code parameters.
 */
#include "cli/commands/ItemWords.h"

namespace tamrel::cli {

QString totpSecretField()
{
    return QStringLiteral("totpSecret");
}

QJsonObject withSectionWord(QJsonObject item)
{
    // The value moves to the new key and the old key goes; an object without "folderId" passes
    // through unchanged.
    if (item.contains(QStringLiteral("folderId")))
        item.insert(QStringLiteral("section"), item.take(QStringLiteral("folderId")));
    return item;
}

std::optional<crypto::totp::Parameters> totpOf(const engine::ItemDetail& item)
{
    return crypto::totp::parseSecret(item.item.totpSecret);
}

} // namespace tamrel::cli
