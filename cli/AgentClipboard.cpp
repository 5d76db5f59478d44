#include "cli/AgentClipboard.h"

#include <sys/wait.h>

namespace tamrel::cli {

AgentClipboard::AgentClipboard(QString program) : m_program(std::move(program)) {}

std::optional<QString> AgentClipboard::copy(const QString& text, const DisplayVariables& display)
{
    reap();
    // A keeper that has gone meanwhile (its display closed) gives way to a new one.
    if (m_keeper.isStarted() && m_keeper.display() == display && !m_keeper.copy(text))
        return std::nullopt;
    if (const std::optional<QString> failed = ClipboardKeeper::start(m_program, display, &m_keeper))
        return failed;
    m_children.append(m_keeper.pid());
    return m_keeper.copy(text);
}

void AgentClipboard::reap()
{
    m_children.removeIf([](pid_t child) { return ::waitpid(child, nullptr, WNOHANG) != 0; });
}

} // namespace tamrel::cli
