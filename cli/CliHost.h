#pragma once

#include "cli/CliEnvironment.h"
#include "host/TransportFailure.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace tamrel::cli {

// The command line's own device (see profileIdentifier): builds engines over the real host services under
// the profile's names. Main thread only.
class CliHost
{
public:
    explicit CliHost(QString program);

    // The environment over the process's standard streams and terminal.
    CliEnvironment environment(QTextStream& out, QTextStream& err);

private:
    std::shared_ptr<engine::VaultEngine> makeEngine(const CliSettings& settings);

    QString m_program;
    // The latest failure of the HTTP bridges of the engines this host makes, which report into it.
    std::shared_ptr<std::optional<std::pair<host::TransportFailure, QString>>> m_lastConnectionFailure =
        std::make_shared<std::optional<std::pair<host::TransportFailure, QString>>>();
};

} // namespace tamrel::cli
