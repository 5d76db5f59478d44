#pragma once

#include "engine/EngineError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace tamrel::cli {

struct CliEnvironment;

// How one command line speaks: failures as KEY: TEXT on standard error, or with --json as {"error": {"key",
// "message", and the details}} on standard output; results as indented JSON; a passing status line on a
// terminal. Each failure answers the exit status it stands for. Used from the main thread.
class CliOutput
{
public:
    explicit CliOutput(const CliEnvironment& environment);

    void setJson(bool json) { m_json = json; }
    bool json() const { return m_json; }

    int reportError(const QString& key, const QString& message, int status, const QJsonObject& details = {});
    int fail(const QString& key, const QJsonObject& details = {});
    int fail(engine::EngineError error, const QJsonObject& details = {});
    // When the latest connection failed on the server's certificate: says so and answers ExitCertificate;
    // ExitOk otherwise.
    int certificateFailure();
    int failSection(const QString& key);
    int failSection(engine::EngineError error);
    // "signed_out" for a profile that holds no session: there is nothing that ended.
    int notSignedIn();
    // A section the user named that no section has as its id or name.
    int noSuchSection(const QString& wanted);
    int usage(const QString& message);
    // A value the command line or standard input gave that no request could accept.
    int invalidInput(const QString& message);
    int noSecureStore(const QString& reason);

    void printJson(const QJsonValue& value);
    // One passing line on standard error while a key derivation runs, when it is a terminal; erased after.
    void showStatusLine(const QString& text);
    void clearStatusLine();

private:
    const CliEnvironment& m_env;
    bool m_json = false;
    bool m_statusLine = false;
};

} // namespace tamrel::cli
