#pragma once

#include "host/CommandResult.h"
#include "host/HostCommands.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>

namespace tamrel::host {

// "clipboard_copy": puts a text of at most 20000 UTF-8 bytes on the system clipboard, marked so that
// clipboard managers keep it out of their history, and clears the clipboard `clearDelay` later if it still
// holds the same text. Only a keyed fingerprint of the text is remembered, so a later copy of something else
// is never wiped. Main thread only; needs a QGuiApplication.
class ClipboardService : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype maxTextBytes = 20000;
    static constexpr std::chrono::milliseconds defaultClearDelay{30000};

    explicit ClipboardService(std::chrono::milliseconds clearDelay = defaultClearDelay, QObject* parent = nullptr);

    // Adds the command as a synchronous one. `this` must outlive `commands`' use of it.
    void registerCommands(HostCommands& commands);

    // The command body: null, or "too long", "clipboard busy" or the clipboard's message.
    CommandResult copy(const QString& text);

Q_SIGNALS:
    // After each timed clear has looked at the clipboard; `cleared` tells whether it emptied it.
    void clearChecked(bool cleared);

private:
    quint64 fingerprint(const QString& text) const;
    void clearIfUnchanged(quint64 expected);

    std::chrono::milliseconds m_clearDelay;
    QByteArray m_fingerprintKey; // random, chosen once per instance
    bool m_busy = false;         // set while this service touches the clipboard
};

} // namespace tamrel::host
