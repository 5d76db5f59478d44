#include "cli/TerminalText.h"
#include "cli/commands/Verbs.h"

#include "crypto/AccountKeys.h"
#include "exchange/ExportContent.h"
#include "exchange/ExportCsv.h"
#include "exchange/ExportFile.h"
#include "exchange/TamrelExport.h"

#include <QFileInfo>

namespace tamrel::cli {

QCoro::Task<std::optional<QString>> ExportCommand::readNewPassword()
{
    QCoro::Task<std::optional<QString>> asking =
        readSecretText(QStringLiteral("Password for the export file: "), QStringLiteral("export password"));
    const std::optional<QString> password = co_await asking;
    if (!password)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> repeating =
        readSecretText(QStringLiteral("The same password again: "), QStringLiteral("repeated export password"));
    const std::optional<QString> again = co_await repeating;
    if (!again)
        co_return std::nullopt;
    if (*again != *password) {
        gaveUp(output().invalidInput(QStringLiteral("the two export passwords differ")));
        co_return std::nullopt;
    }
    co_return password;
}

QCoro::Task<int> ExportCommand::execute()
{
    const std::optional<QString> format = arguments().value(QStringLiteral("format"));
    const std::optional<QString> path = arguments().value(QStringLiteral("output"));
    if (!arguments().positionals().isEmpty() || !format || !path || path->isEmpty())
        co_return output().usage(QStringLiteral("export takes --format tamrel|kdbx|csv and --output FILE"));
    const bool csv = *format == u"csv";
    if (*format != u"tamrel" && *format != u"kdbx" && !csv)
        co_return output().usage(QStringLiteral("--format takes tamrel, kdbx or csv"));
    // Never over another file: it may be the only copy of something.
    if (QFileInfo::exists(*path))
        co_return output().usage(QStringLiteral("%1 exists; choose a new file").arg(terminalSafe(*path)));
    if (*format == u"kdbx")
        co_return output().reportError(QStringLiteral("not_available"),
                                       QStringLiteral("KeePass files cannot be written by this build yet"), ExitError);
    if (csv && !arguments().has(QStringLiteral("yes"))) {
        // A script says --yes; a person is asked. Either way nobody writes plain passwords by accident.
        if (!m_run.env.inputIsTerminal)
            co_return output().usage(
                QStringLiteral("a CSV export holds every password unencrypted; give --yes to write it"));
        QCoro::Task<TypedAnswer> asking = m_run.env.readLine(
            QStringLiteral("%1 will hold every password unencrypted. Write it? [y/N] ").arg(terminalSafe(*path)));
        const TypedAnswer answer = co_await asking;
        if (answer.locked)
            co_return output().fail(QStringLiteral("locked"));
        const QString typed = answer.bytes ? QString::fromUtf8(answer.bytes->view()).trimmed().toLower() : QString();
        if (typed != u"y" && typed != u"yes")
            co_return output().reportError(QStringLiteral("cancelled"), QStringLiteral("Nothing was written."),
                                           ExitError);
    }

    QCoro::Task<std::shared_ptr<engine::VaultEngine>> opening = openVault();
    std::shared_ptr<engine::VaultEngine> vault = co_await opening;
    if (!vault)
        co_return m_run.status;
    std::optional<QString> password;
    if (!csv) {
        QCoro::Task<std::optional<QString>> asking = readNewPassword();
        password = co_await asking;
        if (!password) {
            closeVault(*vault);
            co_return m_run.status;
        }
    }
    const bool includeShared = arguments().has(QStringLiteral("include-shared"));
    QCoro::Task<engine::Outcome<exchange::ExportContent>> collecting = exchange::collectExport(*vault, includeShared);
    const engine::Outcome<exchange::ExportContent> content = co_await collecting;
    closeVault(*vault);
    if (!content.ok())
        co_return output().fail(content.error());

    QByteArray bytes;
    if (csv) {
        bytes = exchange::exportCsv(content.value());
    } else {
        output().showStatusLine(QStringLiteral("Encrypting…"));
        // The account's default cost: an export password deserves the same protection as the master password.
        bytes = exchange::writeTamrelExport(content.value(), *password, crypto::KdfParams::defaults());
        output().clearStatusLine();
    }
    const std::optional<exchange::ImportError> failed = exchange::writePrivateFile(*path, bytes);
    crypto::wipeBytes(bytes);
    if (failed)
        co_return output().reportError(failed->key, failed->message, ExitError);

    const qsizetype items = content.value().items.size();
    const qsizetype sections = content.value().sections.size();
    if (json())
        output().printJson(QJsonObject{{QStringLiteral("file"), *path},
                                       {QStringLiteral("format"), *format},
                                       {QStringLiteral("items"), items},
                                       {QStringLiteral("sections"), sections}});
    else
        out() << "Exported " << items << " items and " << sections << " sections to " << terminalSafe(*path) << ".\n";
    co_return ExitOk;
}

} // namespace tamrel::cli
