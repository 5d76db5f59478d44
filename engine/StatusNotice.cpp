/*
 * Maps each notice to a fixed word; a value outside the enum gives a null string.
 */
#include "engine/StatusNotice.h"

namespace tamrel::engine {

QString toWord(StatusNotice notice)
{
    switch (notice) {
    case StatusNotice::SignedOut:
        return QStringLiteral("signed_out");
    }
    return QString();
}

} // namespace tamrel::engine
