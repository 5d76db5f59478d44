#pragma once

#include "engine/ItemRecord.h"

#include <QtGlobal>

namespace tamrel::engine {

// The largest answer the server can validly send, from the item record limits, so that a transport can
// refuse anything larger before it exhausts memory. The biggest answers are the item lists (all items, a
// sync page, shared collections); everything else is a few kilobytes.

// Every text field of an item record at its limit, in UTF-16 code units: name, username, password, url,
// notes, totpSecret, icon, folderId, holder, number, expiry, cvv, pin, bankName, iban, swift, category.
inline constexpr qint64 kItemTextUnitsAtLimits = kItemNameLimit + kItemUsernameLimit + kItemPasswordLimit +
                                                 kItemUrlLimit + 20000 + 512 + 64 + 36 + 200 + 64 + 7 + 8 + 16 + 200 +
                                                 64 + 16 + 32;
// One UTF-16 code unit is at most 3 UTF-8 bytes (a surrogate pair is 4 bytes for 2 units); 1 KiB covers
// the field names, literals and punctuation of the JSON.
inline constexpr qint64 kItemPlaintextBytesAtLimits = 3 * kItemTextUnitsAtLimits + 1024;

constexpr qint64 base64Length(qint64 bytes)
{
    return (bytes + 2) / 3 * 4;
}

// The encrypted body and name as Base64, plus 1 KiB for the id, IVs, tags, counters, date and field
// names: 115,492 bytes.
inline constexpr qint64 kServerItemRecordBytesAtLimits =
    base64Length(kItemPlaintextBytesAtLimits) + base64Length(3 * kItemNameLimit) + 1024;

// A vault holds thousands of items at most; an answer listing 2,000 items all at their limits (about
// 231 MB) is the largest valid one, and 256 MiB leaves a margin above it. A vault of ordinary items
// (around 1 KB each) would need a quarter of a million items to reach it.
inline constexpr qint64 kAnswerItemsAtLimits = 2000;
inline constexpr qint64 kAnswerSizeLimit = qint64(256) << 20;
static_assert(kAnswerSizeLimit >= kAnswerItemsAtLimits * kServerItemRecordBytesAtLimits);
static_assert(kAnswerSizeLimit < 2 * kAnswerItemsAtLimits * kServerItemRecordBytesAtLimits);

} // namespace tamrel::engine
