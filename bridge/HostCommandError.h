#pragma once

#include <QString>

#include <stdexcept>

namespace tamrel::bridge {

// A host command that failed: `text()` is the host's error text ("unknown key", "too long", the credential
// store's message, …). The page turns it into its own error keys and never shows it.
class HostCommandError : public std::runtime_error
{
public:
    HostCommandError(QString command, QString text)
        : std::runtime_error((command + QStringLiteral(": ") + text).toStdString()), m_command(std::move(command)),
          m_text(std::move(text))
    {}

    const QString& command() const { return m_command; }
    const QString& text() const { return m_text; }

private:
    QString m_command;
    QString m_text;
};

} // namespace tamrel::bridge
