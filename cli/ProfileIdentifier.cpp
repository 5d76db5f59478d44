/*
 * Adds the command line's suffix and a non-empty profile to the application's identifier; an empty
 * profile leaves no trailing dot.
 */
#include "cli/ProfileIdentifier.h"

#include "cli/front/FrontFrames.h"
#include "host/AppConfig.h"

namespace tamrel::cli {

QString profileIdentifier(const QString& profile)
{
    QString identifier = host::AppConfig::identifier() + QLatin1String(front::kCliSuffix);
    if (!profile.isEmpty())
        identifier += u'.' + profile;
    return identifier;
}

} // namespace tamrel::cli
