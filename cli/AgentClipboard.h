#pragma once

#include "cli/ClipboardKeeper.h"

#include <QList>
#include <QString>

#include <optional>

namespace tamrel::cli {

// The agent's copies go to one keeper that stays for the next copy to the same display, so that only the
// first copy pays for starting one: loading the display libraries and connecting to the display take
// longer than the rest of the command. Main thread.
class AgentClipboard
{
public:
    // `program`: the keeper program.
    explicit AgentClipboard(QString program);

    // Puts `text` on the clipboard of `display` for 30 seconds; an error text when it cannot.
    std::optional<QString> copy(const QString& text, const DisplayVariables& display);

private:
    // Collects the keepers let go that have ended since (each stays until its last clear).
    void reap();

    QString m_program;
    ClipboardKeeper m_keeper;
    QList<pid_t> m_children;
};

} // namespace tamrel::cli
