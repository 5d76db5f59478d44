/*
 * Translates between the engine's error values and the text keys used outside it. toKey() is the
 * single table of words, and parseEngineError() searches by calling it, so the two directions
 * cannot drift apart in spelling. The mapping is not fully reversible: Internal becomes "error",
 * which reads back as Failed. A new error needs an entry in two places here, the switch and the
 * list of parseable values.
 */
#include "engine/EngineError.h"

namespace tamrel::engine {

// Total over the enum: any value gives a non-empty key. Changing a word here also changes what
// parseEngineError() accepts, so a key that has been written out under the old word would no
// longer be recognised.
QString toKey(EngineError error)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // out a new error that has no key yet.
    switch (error) {
    case EngineError::Failed:
    case EngineError::Internal:
        return QStringLiteral("error");
    case EngineError::Network:
        return QStringLiteral("network");
    case EngineError::RateLimited:
        return QStringLiteral("rate_limited");
    case EngineError::SignedOut:
        return QStringLiteral("signed_out");
    case EngineError::Busy:
        return QStringLiteral("busy");
    case EngineError::NotFound:
        return QStringLiteral("not_found");
    case EngineError::Locked:
        return QStringLiteral("locked");
    case EngineError::Conflict:
        return QStringLiteral("conflict");
    case EngineError::VersionConflict:
        return QStringLiteral("version_conflict");
    case EngineError::ItemLimit:
        return QStringLiteral("item_limit");
    case EngineError::BillingRequired:
        return QStringLiteral("billing_required");
    case EngineError::Forbidden:
        return QStringLiteral("forbidden");
    case EngineError::ReadOnly:
        return QStringLiteral("read_only");
    case EngineError::InvalidCredentials:
        return QStringLiteral("invalid_credentials");
    case EngineError::EmailUnverified:
        return QStringLiteral("email_unverified");
    case EngineError::AccountSuspended:
        return QStringLiteral("account_suspended");
    case EngineError::DeviceLimit:
        return QStringLiteral("device_limit");
    case EngineError::InvalidSecondFactor:
        return QStringLiteral("invalid_second_factor");
    case EngineError::TicketExpired:
        return QStringLiteral("ticket_expired");
    case EngineError::WrongPassword:
        return QStringLiteral("wrong_password");
    case EngineError::PlanFeature:
        return QStringLiteral("plan_feature");
    case EngineError::InvalidPin:
        return QStringLiteral("invalid_pin");
    case EngineError::PinLocked:
        return QStringLiteral("pin_locked");
    case EngineError::VaultSetupRequired:
        return QStringLiteral("vault_setup_required");
    case EngineError::HelloUnavailable:
        return QStringLiteral("hello_unavailable");
    case EngineError::HelloCancelled:
        return QStringLiteral("hello_cancelled");
    case EngineError::HelloOff:
        return QStringLiteral("hello_off");
    case EngineError::Offline:
        return QStringLiteral("offline");
    // The key is plain "limit", distinct from ItemLimit's "item_limit". The keys of the section
    // errors do not follow their enum names, so they cannot be derived from them.
    case EngineError::SectionLimit:
        return QStringLiteral("limit");
    case EngineError::NameEmpty:
        return QStringLiteral("empty");
    case EngineError::NameTooLong:
        return QStringLiteral("too_long");
    case EngineError::Duplicate:
        return QStringLiteral("duplicate");
    }
    // Reached when the value matches no case, such as an integer cast to the enum, or an error
    // added without a case. It then reads as the general failure instead of running off the end of
    // the function, which would be undefined behaviour.
    return QStringLiteral("error");
}

// The comparison is exact and case-sensitive: "pin_locked" gives PinLocked, while "PIN_LOCKED",
// "pin_locked " and an empty key give nothing. An error missing from the list below still compiles
// and still has a key, but that key would not parse.
std::optional<EngineError> parseEngineError(QStringView key)
{
    // Internal is left out: it shares "error" with Failed, and nothing outside tells the two apart.
    static constexpr EngineError kKeyed[] = {EngineError::Failed,
                                             EngineError::Network,
                                             EngineError::RateLimited,
                                             EngineError::SignedOut,
                                             EngineError::Busy,
                                             EngineError::NotFound,
                                             EngineError::Locked,
                                             EngineError::Conflict,
                                             EngineError::VersionConflict,
                                             EngineError::ItemLimit,
                                             EngineError::BillingRequired,
                                             EngineError::Forbidden,
                                             EngineError::ReadOnly,
                                             EngineError::InvalidCredentials,
                                             EngineError::EmailUnverified,
                                             EngineError::AccountSuspended,
                                             EngineError::DeviceLimit,
                                             EngineError::InvalidSecondFactor,
                                             EngineError::TicketExpired,
                                             EngineError::WrongPassword,
                                             EngineError::PlanFeature,
                                             EngineError::InvalidPin,
                                             EngineError::PinLocked,
                                             EngineError::VaultSetupRequired,
                                             EngineError::HelloUnavailable,
                                             EngineError::HelloCancelled,
                                             EngineError::HelloOff,
                                             EngineError::Offline,
                                             EngineError::SectionLimit,
                                             EngineError::NameEmpty,
                                             EngineError::NameTooLong,
                                             EngineError::Duplicate};
    // A linear search in which the first match wins. The listed values have distinct keys, so
    // their order does not affect the result; two values sharing a key would make the later one
    // unreachable.
    for (const EngineError error : kKeyed)
        if (toKey(error) == key)
            return error;
    // An unknown key is reported as absent rather than turned into Failed, so the caller can tell
    // it from a real "error".
    return std::nullopt;
}

} // namespace tamrel::engine
