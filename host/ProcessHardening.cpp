/*
 * Makes two independent system calls and collects a text for each that fails, so trouble with the
 * first does not skip the second.
 */
#include "host/ProcessHardening.h"

#include <QLoggingCategory>
#include <QStringList>

#include <cerrno>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace tamrel::host {
namespace {

Q_LOGGING_CATEGORY(lcHardening, "tamrel.host")

} // namespace

QString hardenProcess()
{
    QStringList failures;
    const rlimit noCore = {0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0)
        failures.append(QStringLiteral("core size limit: %1").arg(qt_error_string(errno)));
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        failures.append(QStringLiteral("dumpable flag: %1").arg(qt_error_string(errno)));
    // If both fail, the two texts are joined by "; ". If neither does, the result is empty and
    // nothing is logged.
    const QString failure = failures.join(QStringLiteral("; "));
    if (!failure.isEmpty())
        qCWarning(lcHardening, "core dumps stay possible: %s", qUtf8Printable(failure));
    return failure;
}

} // namespace tamrel::host
