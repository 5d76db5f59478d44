/*
 * Turns a command's failures into output plus the exit status to end with. The failure methods
 * pick a key, a text and a status and end in reportError, which alone chooses between the JSON and
 * the plain form and hands the status back for the caller to return. Results go through printJson,
 * which reportError shares for its error object. The streams and the optional hooks belong to the
 * environment, held by reference, so it must outlive this object.
 */
#include "cli/CliOutput.h"

#include "cli/CliEnvironment.h"
#include "cli/CliErrors.h"
#include "cli/TerminalText.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tamrel::cli {

CliOutput::CliOutput(const CliEnvironment& environment) : m_env(environment) {}

int CliOutput::certificateFailure()
{
    // The hook may be unset, which counts as no problem.
    const std::optional<QString> problem = m_env.certificateProblem ? m_env.certificateProblem() : std::nullopt;
    if (!problem)
        return ExitOk;
    return reportError(QStringLiteral("certificate"),
                       QStringLiteral("the server's certificate is not trusted: %1").arg(*problem), ExitCertificate);
}

int CliOutput::fail(const QString& key, const QJsonObject& details)
{
    // A network failure may have a more exact cause, so the certificate is asked about first.
    // ExitOk from certificateFailure means it printed nothing, and the search goes on.
    if (key == QStringLiteral("network")) {
        if (const int certificate = certificateFailure(); certificate != ExitOk)
            return certificate;
        // Only the text changes here: key and exit status stay those of a network failure.
        if (m_env.changeOutcomeUnknown && m_env.changeOutcomeUnknown())
            return reportError(key, unknownOutcomeText(), exitStatusFor(key), details);
    }
    return reportError(key, errorText(key, QStringLiteral(TAMREL_WEBSITE_HOST)), exitStatusFor(key), details);
}

int CliOutput::fail(engine::EngineError error, const QJsonObject& details)
{
    return fail(engine::toKey(error), details);
}

int CliOutput::failSection(const QString& key)
{
    return reportError(key, sectionErrorText(key), exitStatusFor(key));
}

int CliOutput::failSection(engine::EngineError error)
{
    return failSection(engine::toKey(error));
}

int CliOutput::notSignedIn()
{
    return reportError(QStringLiteral("signed_out"), QStringLiteral("No one is signed in on this profile."),
                       exitStatusFor(QStringLiteral("signed_out")));
}

int CliOutput::noSuchSection(const QString& wanted)
{
    return reportError(QStringLiteral("not_found"), QStringLiteral("No section has the id or name \"%1\".").arg(wanted),
                       ExitNotFound);
}

int CliOutput::noSecureStore(const QString& reason)
{
    return reportError(QStringLiteral("no_secret_service"), reason, ExitNoSecureStore);
}

int CliOutput::usage(const QString& message)
{
    const int status = reportError(QStringLiteral("usage"), message, ExitUsage);
    // The hint is plain text, so JSON mode leaves it out.
    if (!m_json) {
        *m_env.err << "Run tamrel-cli --help for the commands.\n";
        m_env.err->flush();
    }
    return status;
}

int CliOutput::invalidInput(const QString& message)
{
    return reportError(QStringLiteral("invalid_input"), message, ExitUsage);
}

int CliOutput::reportError(const QString& key, const QString& message, int status, const QJsonObject& details)
{
    if (m_json) {
        QJsonObject error{{QStringLiteral("key"), key}, {QStringLiteral("message"), message}};
        // insert replaces an existing entry, so a detail named "key" or "message" would take the
        // place of the one set above.
        for (auto it = details.begin(); it != details.end(); ++it)
            error.insert(it.key(), it.value());
        printJson(QJsonObject{{QStringLiteral("error"), error}});
        m_env.out->flush();
        return status;
    }
    QTextStream& err = *m_env.err;
    // The message may quote what the user typed or what the server sent.
    err << key << ": " << terminalSafe(message) << '\n';
    // Of the details, the plain form shows only this one; a missing or non-numeric value prints
    // nothing.
    if (const QJsonValue left = details.value(QStringLiteral("attemptsLeft")); left.isDouble())
        err << "Attempts left: " << left.toInt() << '\n';
    err.flush();
    return status;
}

void CliOutput::showStatusLine(const QString& text)
{
    // A terminal only: in a log or a pipe the line would stay behind as noise.
    if (!m_env.errIsTerminal)
        return;
    *m_env.err << text;
    // The text has no newline, so the flush is what brings it to the screen before the slow work
    // starts.
    m_env.err->flush();
    m_statusLine = true;
}

void CliOutput::clearStatusLine()
{
    // Set only after a line went to a terminal, so the erase sequence never lands in a log, and a
    // second call does nothing.
    if (!m_statusLine)
        return;
    *m_env.err << "\r\x1b[K";
    m_env.err->flush();
    m_statusLine = false;
}

void CliOutput::printJson(const QJsonValue& value)
{
    // Whatever is not an array is written as an object; a bare string or number would come out as
    // an empty one.
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    *m_env.out << QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

} // namespace tamrel::cli
