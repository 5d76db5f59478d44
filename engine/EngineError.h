#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tamrel::engine {

// Why an engine operation failed. Its key is the system's own word: the dictionaries' error table, the
// command line's `KEY: text` and the JSON answers all read it; nothing else compares keys.
enum class EngineError {
    Failed,   // "error": the server or the data answered in a way no other key names
    Internal, // "error" too: something failed that the engine did not foresee (a caught exception)
    Network,
    RateLimited,
    SignedOut,
    Busy,
    NotFound,
    Locked,
    Conflict,
    VersionConflict,
    ItemLimit,
    BillingRequired,
    Forbidden,
    ReadOnly,
    InvalidCredentials,
    EmailUnverified,
    AccountSuspended,
    DeviceLimit,
    InvalidSecondFactor,
    TicketExpired,
    WrongPassword,
    PlanFeature,
    InvalidPin,
    PinLocked,
    VaultSetupRequired,
    HelloUnavailable,
    HelloCancelled,
    HelloOff,
    Offline,
    // A section edit the list refuses.
    SectionLimit, // "limit"
    NameEmpty,    // "empty"
    NameTooLong,  // "too_long"
    Duplicate,    // stays last: the tests walk every value up to it
};

// "error", "network", "rate_limited", "signed_out", …
QString toKey(EngineError error);
// The error a key names ("error" reads as Failed), or nothing for a key the engine does not know.
std::optional<EngineError> parseEngineError(QStringView key);

} // namespace tamrel::engine
