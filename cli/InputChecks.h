#pragma once

#include <QString>

#include <optional>

namespace tamrel::cli {

// Why `value` cannot go into the item field `field` (its key, as "expiry"), naming what is allowed; nothing
// when it can, or when the field has no rule here. Checked before any request so that a typo never costs a
// key derivation. Pure.
std::optional<QString> invalidFieldValue(const QString& field, const QString& value);

// The whole number `text` of option `option` within min..max, or why not (the range named). Never clamped:
// a length the user did not ask for is worse than an error. Pure.
std::optional<QString> invalidNumber(const QString& option, const QString& text, int min, int max, int* number);

} // namespace tamrel::cli
