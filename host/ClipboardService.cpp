#include "host/ClipboardService.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageAuthenticationCode>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>
#include <QtEndian>

namespace tamrel::host {
namespace {

QClipboard* systemClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

ClipboardService::ClipboardService(std::chrono::milliseconds clearDelay, QObject* parent)
    : QObject(parent), m_clearDelay(clearDelay), m_fingerprintKey(32, '\0')
{
    QRandomGenerator::system()->generate(m_fingerprintKey.begin(), m_fingerprintKey.end());
}

void ClipboardService::registerCommands(HostCommands& commands)
{
    commands.addSync(
        QStringLiteral("clipboard_copy"), {{QStringLiteral("text"), HostCommands::ArgumentType::Text}},
        [this](const QJsonObject& arguments) { return copy(arguments.value(QStringLiteral("text")).toString()); });
}

CommandResult ClipboardService::copy(const QString& text)
{
    if (text.toUtf8().size() > maxTextBytes)
        return CommandResult::failure(QStringLiteral("too long"));
    // Reading another owner's clipboard on X11 can spin a local event loop; a copy arriving meanwhile must
    // not interleave with it.
    if (m_busy)
        return CommandResult::failure(QStringLiteral("clipboard busy"));
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return CommandResult::failure(QStringLiteral("the system clipboard is not available"));

    m_busy = true;
    const auto release = qScopeGuard([this] { m_busy = false; });
    auto* data = new QMimeData;
    data->setText(text);
    // KDE's clipboard manager (and others that follow it) leave entries with this hint out of their history.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    clipboard->setMimeData(data, QClipboard::Clipboard);

    const quint64 expected = fingerprint(text);
    QTimer::singleShot(m_clearDelay, this, [this, expected] { clearIfUnchanged(expected); });
    return CommandResult::success();
}

quint64 ClipboardService::fingerprint(const QString& text) const
{
    const QByteArray mac =
        QMessageAuthenticationCode::hash(text.toUtf8(), m_fingerprintKey, QCryptographicHash::Sha256);
    return qFromBigEndian<quint64>(mac.constData());
}

void ClipboardService::clearIfUnchanged(quint64 expected)
{
    QClipboard* clipboard = systemClipboard();
    if (m_busy || !clipboard) {
        Q_EMIT clearChecked(false);
        return;
    }
    m_busy = true;
    const auto release = qScopeGuard([this] { m_busy = false; });
    const QMimeData* current = clipboard->mimeData(QClipboard::Clipboard);
    // No plain text at all (an image, an empty clipboard): something else is there now, leave it alone.
    const bool same = current && current->hasText() && fingerprint(current->text()) == expected;
    if (same)
        clipboard->clear(QClipboard::Clipboard);
    Q_EMIT clearChecked(same);
}

} // namespace tamrel::host

#include "moc_ClipboardService.cpp"
