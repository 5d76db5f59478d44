#pragma once

#include "cli/CliEnvironment.h"
#include "host/TransportFailure.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace tamrel::cli {

// The command line's own device: its secure-store service and data folder are the application's
// identifier with ".cli" (and ".<profile>"), so it never shares a session with the desktop application or
// with another profile. Builds engines over the real host services. Main thread only.
class CliHost
{
public:
    explicit CliHost(QString program);

    // The environment over the process's standard streams and terminal.
    CliEnvironment environment(QTextStream& out, QTextStream& err);

    static QString identifierFor(const QString& profile);

private:
    std::shared_ptr<engine::VaultEngine> makeEngine(const CliSettings& settings);

    QString m_program;
    // The latest failure of the HTTP bridges of the engines this host makes, which report into it.
    std::shared_ptr<std::optional<std::pair<host::TransportFailure, QString>>> m_lastConnectionFailure =
        std::make_shared<std::optional<std::pair<host::TransportFailure, QString>>>();
};

} // namespace tamrel::cli
