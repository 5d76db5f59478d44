/*
 * Prints an item's current one-time code and the seconds it stays valid. The item is read first,
 * then totpOf turns it into parameters, and an item without usable ones ends with ExitNotFound.
 */
#include "cli/commands/ItemWords.h"
#include "cli/commands/Verbs.h"

namespace tamrel::cli {

QCoro::Task<int> TotpCommand::execute()
{
    const QString wanted = arguments().positional(0);
    if (wanted.isEmpty() || arguments().positionals().size() > 1)
        co_return output().usage(QStringLiteral("totp takes one item"));
    QCoro::Task<std::optional<engine::ItemDetail>> reading = readItem(wanted);
    const std::optional<engine::ItemDetail> detail = co_await reading;
    if (!detail)
        co_return m_run.status;
    const std::optional<crypto::totp::Parameters> parameters = totpOf(*detail);
    if (!parameters)
        co_return output().reportError(QStringLiteral("no_totp"),
                                       QStringLiteral("The item has no usable one-time code secret."), ExitNotFound);
    // Both calls below share one clock reading. With a 30-second period, a code taken at second 29
    // and a remainder taken at second 30 would pair an expired code with a full 30 seconds.
    const qint64 now = currentTime();
    const QString code = crypto::totp::code(*parameters, now);
    const qint64 left = crypto::totp::secondsLeft(*parameters, now);
    if (json())
        output().printJson(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("secondsLeft"), left}});
    else
        out() << code << "  (" << left << " s left)\n";
    co_return ExitOk;
}

} // namespace tamrel::cli
