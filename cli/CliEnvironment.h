#pragma once

#include "engine/VaultEngine.h"

#include <QString>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

namespace tamrel::cli {

// Where the command runs: the server and profile chosen on the command line.
struct CliSettings
{
    QString server;
    QString caFile;
    QString profile;
};

// Everything the command line reaches outside itself, so that a whole command can run in a test over
// string streams against a scripted or a real server. Used from the main thread.
struct CliEnvironment
{
    QTextStream* out = nullptr;
    QTextStream* err = nullptr;
    // A secret: prompted without echo on a terminal, else the next line of standard input (always standard
    // input when `fromStdin`). Nothing at the end of the input.
    std::function<std::optional<QString>(const QString& prompt, bool fromStdin)> readSecret;
    // A visible answer to a question (a second-factor method, a code). Nothing at the end of the input.
    std::function<std::optional<QString>(const QString& prompt)> readLine;
    // A ready-to-use engine over the real (or a test's) store, offline copy and HTTP bridge of the profile.
    std::function<std::unique_ptr<engine::VaultEngine>(const CliSettings&)> makeEngine;
    // The device id the server gave this profile last time (empty when none), and storing a new one.
    std::function<QString(const CliSettings&)> loadDeviceId;
    std::function<void(const CliSettings&, const QString&)> saveDeviceId;
    // Puts `text` on the clipboard for 30 seconds; an error text when it cannot (no display).
    std::function<std::optional<QString>(const QString& text)> copyToClipboard;
    QString defaultServer;
    // When the latest request of this process that got no answer failed on the server's certificate: why
    // ("hostname mismatch (…)"). The engine only says "network", which would read as being offline.
    std::function<std::optional<QString>()> certificateProblem;
};

} // namespace tamrel::cli
