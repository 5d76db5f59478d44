#pragma once

#include "engine/EngineError.h"
#include "engine/SessionState.h"
#include "engine/StatusNotice.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tamrel::engine {

// What every screen reads: the session state and what it may show of it.
struct EngineStatus
{
    SessionState state = SessionState::SignedOut;
    std::optional<QString> email;
    std::optional<QString> deviceId;
    std::optional<qint64> lockAt;
    std::optional<qint64> itemCount;
    QStringList methods;
    std::optional<StatusNotice> notice;
    bool pin = false;
    bool offline = false; // written only when true
    bool hello = false;   // written only when true

    QJsonObject toJson() const;
    bool operator==(const EngineStatus&) const = default;
};

// The result of a state-changing operation: the status when it ended, and why it failed when it did.
struct EngineResult
{
    EngineStatus status;
    std::optional<EngineError> error;
    std::optional<qint64> attemptsLeft;

    QJsonObject toJson() const;
};

} // namespace tamrel::engine
