// tamrel-clipboard-keeper: owns the clipboard for the command line, whose processes end at once (on X11
// the clipboard empties with the process that owns it). Started by tamrel-cli (and kept by its agent) with
// two pipes: it connects to the display, then copies each text from standard input (a 4-byte big-endian
// length and the UTF-8 bytes) and answers "ok" or the error, one line on standard output. Each copy is cleared
// 30 seconds later unless the clipboard changed; the keeper exits once its input has ended and the last
// clear is done.

#include "cli/DetachFromCaller.h"
#include "cli/plain/FdIo.h"
#include "host/ClipboardService.h"
#include "host/HostCommands.h"
#include "host/ProcessHardening.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <optional>
#include <unistd.h>

using namespace tamrel;

namespace {

// The keeper's next text: a 4-byte big-endian length and the UTF-8 bytes. Nothing at the end of the input.
std::optional<QByteArray> readText(int fd)
{
    char length[4];
    if (!cli::plain::readAll(fd, length, 4))
        return std::nullopt;
    const quint32 size = qFromBigEndian<quint32>(length);
    if (size > quint32(host::ClipboardService::maxTextBytes) * 4)
        return std::nullopt;
    QByteArray text(qsizetype(size), Qt::Uninitialized);
    if (!cli::plain::readAll(fd, text.data(), size_t(text.size())))
        return std::nullopt;
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    // What it holds is a secret: no core file keeps it.
    host::hardenProcess();
    // The display first: the copies that follow pay nothing for it.
    QGuiApplication application(argc, argv);
    host::ClipboardService clipboard;
    // Copies whose clear is still to come, and whether the caller has closed the input.
    int pending = 0;
    bool ended = false;
    const auto quitWhenDone = [&] {
        if (ended && pending == 0)
            QCoreApplication::quit();
    };
    QObject::connect(&clipboard, &host::ClipboardService::clearChecked, &application, [&] {
        --pending;
        quitWhenDone();
    });
    // Should a clear never report, the keeper still goes once the last one is due.
    QTimer lastClear;
    lastClear.setSingleShot(true);
    lastClear.setInterval(host::ClipboardService::defaultClearDelay + std::chrono::seconds(5));
    QObject::connect(&lastClear, &QTimer::timeout, &application, &QCoreApplication::quit);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        std::optional<QByteArray> text = readText(STDIN_FILENO);
        if (!text) {
            input.setEnabled(false);
            ended = true;
            cli::detachFromCaller();
            lastClear.start();
            quitWhenDone();
            return;
        }
        const host::CommandResult result = clipboard.copy(QString::fromUtf8(*text));
        text->fill('\0');
        if (result.ok) {
            ++pending;
            lastClear.stop();
        }
        const QByteArray answer = result.ok ? QByteArray("ok\n") : result.error.toUtf8() + '\n';
        cli::plain::writeAll(STDOUT_FILENO, answer.constData(), size_t(answer.size()));
    });
    return application.exec();
}
