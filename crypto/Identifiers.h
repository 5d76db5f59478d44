#pragma once

#include <QString>
#include <QStringView>

namespace tamrel::crypto {

// Lower-cases `id` and requires the UUID version 4 form; otherwise raises "invalid-input" with
// `label` + " id must be a UUID v4" (labels "Item" and "Collection"). Returns the lower-cased id.
QString requireUuidV4(QStringView id, QStringView label);
// A fresh random UUID version 4 in lower case, from the secure source.
QString newItemId();
// 16 random bytes in URL-safe Base64 without padding (22 characters).
QString newOfferId();

} // namespace tamrel::crypto
