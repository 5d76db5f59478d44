/*
 * Runs a copy through the host and words its outcome: the bool from copyToClipboard() is what
 * copyFeedback() takes.
 */
#include "ui/widgets/CopyFeedback.h"

#include "bridge/HostBridge.h"
#include "bridge/HostCommandError.h"
#include "ui/i18n/ErrorTexts.h"

namespace tamrel::ui {

QCoro::Task<bool> copyToClipboard(bridge::HostBridge& bridge, QString value)
{
    try {
        co_await bridge.copyText(std::move(value));
    } catch (const bridge::HostCommandError&) {
        // A failed host command becomes a plain false, without its details.
        co_return false;
    }
    co_return true;
}

QString copyFeedback(const Dictionary& texts, bool copied)
{
    return copied ? texts.text(QStringLiteral("copied")) : errorText(texts, QStringLiteral("copy_failed"));
}

} // namespace tamrel::ui
