#pragma once

#include "crypto/SecretBytes.h"
#include "engine/VaultEngine.h"

#include <QByteArray>
#include <QString>
#include <QTextStream>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tamrel::cli {

class AgentLink;

// Where the command runs: the server and profile chosen on the command line.
struct CliSettings
{
    QString server;   // a normalised https origin (normalizeServerOrigin)
    QString caFile;   // as given; empty for the built-in trust
    QByteArray caPem; // the certificates read from caFile, checked when the command line was parsed
    QString profile;
};

// What a profile keeps between commands outside the secure store.
struct CliProfileRecord
{
    QString deviceId;      // the device id a server gave this profile last time
    QString deviceOrigin;  // the server that gave it
    QString sessionOrigin; // the server the stored session (and so the offline copy) belongs to; empty: none known
};

// What a question to the user got back.
struct TypedAnswer
{
    // The bytes as typed, in a wiped buffer; nothing at the end of the input.
    std::optional<crypto::SecretBytes> bytes;
    // Inside the agent: the vault locked while the question waited, and nobody's answer is wanted any more.
    bool locked = false;
};

// An answer that is there at once, for the readers that block (a terminal, a test's script).
inline QCoro::Task<TypedAnswer> answeredAtOnce(std::optional<crypto::SecretBytes> bytes)
{
    co_return TypedAnswer{std::move(bytes), false};
}

// Everything the command line reaches outside itself, so that a whole command can run in a test over
// string streams against a scripted or a real server. Used from the main thread.
struct CliEnvironment
{
    QTextStream* out = nullptr;
    QTextStream* err = nullptr;
    // A secret's bytes as typed: prompted without echo on a terminal, else the next line of standard input
    // (always standard input when `fromStdin`). Not decoded: the command line refuses what is not UTF-8.
    // Awaited, so that the agent serves other commands while a person types.
    std::function<QCoro::Task<TypedAnswer>(const QString& prompt, bool fromStdin)> readSecret;
    // A visible answer to a question (a second-factor method, a code, a confirmation); as readSecret.
    std::function<QCoro::Task<TypedAnswer>(const QString& prompt)> readLine;
    // A ready-to-use engine over the real (or a test's) store, offline copy and HTTP bridge of the profile.
    // Shared: inside the agent it hands out the one engine it keeps unlocked.
    std::function<std::shared_ptr<engine::VaultEngine>(const CliSettings&)> makeEngine;
    // The profile's record, and storing it.
    std::function<CliProfileRecord(const CliSettings&)> loadProfile;
    std::function<void(const CliSettings&, const CliProfileRecord&)> saveProfile;
    // Why the secure store cannot be reached (no session bus, no Secret Service on it), or nothing when it
    // answers. Asked, quickly, before any command that needs the store.
    std::function<std::optional<QString>()> secureStoreProblem;
    // Puts `text` on the clipboard for 30 seconds; an error text when it cannot (no display).
    std::function<std::optional<QString>(const QString& text)> copyToClipboard;
    QString defaultServer;
    // When the latest request of this process that got no answer failed on the server's certificate: why
    // ("hostname mismatch (…)"). The engine only says "network", which would read as being offline.
    std::function<std::optional<QString>()> certificateProblem;
    // Whether the latest request of this command that got no answer was a change sent in full: it may have
    // been made, so "network" must not read as if nothing happened.
    std::function<bool()> changeOutcomeUnknown;
    // The value of an environment variable, or nothing when it is unset or empty.
    std::function<std::optional<QString>(const QString& name)> environmentVariable;
    // Whether standard error is a terminal, where a passing status line may be drawn and erased.
    bool errIsTerminal = false;
    // Whether standard input is a terminal. When it is not, the master password is its first line, also for a
    // command the agent serves, so that the lines after it keep their meaning.
    bool inputIsTerminal = true;
    // The current time in seconds since the epoch; the system clock when unset.
    std::function<qint64()> now;
    QString version;
    // The profile's agent as a foreground command reaches it; unset: commands never look for one.
    std::shared_ptr<AgentLink> agent;
    // Inside the agent: `unlock` hands it the vault it opened (for those settings), and the commands that follow borrow
    // that vault from makeEngine and leave it unlocked (`vaultStaysOpen`).
    std::function<void(std::shared_ptr<engine::VaultEngine>, const CliSettings&)> keepVault;
    bool vaultStaysOpen = false;
};

} // namespace tamrel::cli
