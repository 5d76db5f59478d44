/*
 * Tests an entry for content; kind, section and attachment names alone leave it blank.
 */
#include "exchange/ImportedEntry.h"

namespace tamrel::exchange {

bool ImportedEntry::isBlank() const
{
    return name.isEmpty() && username.isEmpty() && password.isEmpty() && url.isEmpty() && notes.isEmpty() &&
           totpSecret.isEmpty() && extraFields.isEmpty();
}

} // namespace tamrel::exchange
