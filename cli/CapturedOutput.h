#pragma once

#include "cli/AgentChannel.h"

#include <QJsonObject>
#include <QString>
#include <QTextStream>

#include <memory>

namespace tamrel::cli {

// What a command run by the agent writes, on its way to the front that asked for it. Once streamTo() names
// the front's channel, standard output goes out in frames as it gathers, so that a long list reaches the
// terminal while it is still being written and is never held whole; the rest, and standard error, go when
// the command asks a question or ends. The bytes are exactly those of QString::toUtf8() of the whole text.
// Main thread.
class CapturedOutput
{
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    QTextStream& out() { return m_out; }
    QTextStream& err() { return m_err; }

    // From now on, standard output is sent to `channel` (which must outlive this) as it gathers.
    void streamTo(AgentChannel& channel);
    // Sends what the command wrote so far to the front, in frames of at most a mebibyte; false when it has
    // gone (also when an earlier send found it gone).
    bool sendTo(AgentChannel& channel);
    // The same as a message of `type` to the foreground `unlock`.
    QJsonObject take(const QString& type);

    class Gathered;

private:
    std::unique_ptr<Gathered> m_outText;
    std::unique_ptr<Gathered> m_errText;
    QTextStream m_out;
    QTextStream m_err;
};

} // namespace tamrel::cli
