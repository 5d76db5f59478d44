#include "cli/TerminalText.h"
#include "cli/commands/Verbs.h"

#include "exchange/ExportContent.h"
#include "exchange/ImportFile.h"
#include "exchange/ImportFormat.h"
#include "exchange/ImportPlan.h"
#include "exchange/ImportRun.h"
#include "exchange/TamrelExport.h"
#include "exchange/csv/CsvFormat.h"
#include "exchange/csv/CsvReader.h"

#include <QJsonArray>

#include <variant>

namespace tamrel::cli {
namespace {

using exchange::ImportError;
using exchange::ImportFormat;

QString refusalText(const exchange::ImportRefusal& refusal, const QString& format)
{
    const QString place = format.startsWith(u"csv") ? QStringLiteral("row %1").arg(refusal.position)
                                                    : QStringLiteral("entry %1").arg(refusal.position);
    QString why = refusal.reason;
    if (refusal.reason == u"too_long")
        why = QStringLiteral("%1 too long").arg(refusal.field);
    else if (refusal.reason == u"name_empty")
        why = QStringLiteral("no name");
    else if (refusal.reason == u"columns")
        why = QStringLiteral("not as many fields as the header");
    else if (refusal.reason == u"kind")
        why = QStringLiteral("unknown kind");
    else if (refusal.reason == u"invalid")
        why = QStringLiteral("not a valid item");
    return QStringLiteral("%1 \"%2\": %3").arg(place, terminalSafe(refusal.name), why);
}

} // namespace

int ImportCommand::failImport(const ImportError& error, int status)
{
    return output().reportError(error.key, error.message, status);
}

std::optional<ImportFormat> ImportCommand::chosenFormat(const QByteArray& file)
{
    const std::optional<QString> word = arguments().value(QStringLiteral("format"));
    if (!word)
        return exchange::detectImportFormat(file);
    const std::optional<ImportFormat> format = exchange::parseImportFormat(*word);
    if (!format)
        gaveUp(output().usage(QStringLiteral("--format takes tamrel, kdbx or csv")));
    return format;
}

void ImportCommand::printPreview(const exchange::ImportPlan& plan)
{
    out() << "From " << plan.format << ":\n";
    out() << "  to add: " << plan.items.size() << '\n';
    if (!plan.newSections.isEmpty()) {
        QStringList names;
        for (const QString& name : plan.newSections)
            names.append(terminalSafe(name));
        out() << "  new sections: " << names.join(QStringLiteral(", ")) << '\n';
    }
    if (plan.duplicates > 0)
        out() << "  already in the vault or twice in the file (skipped): " << plan.duplicates << '\n';
    if (plan.blank > 0)
        out() << "  empty entries (skipped): " << plan.blank << '\n';
    if (plan.attachmentsLeftOut > 0)
        out() << "  attachments left out (items hold none): " << plan.attachmentsLeftOut << '\n';
    for (const exchange::SectionRefusal& refusal : plan.sectionRefusals) {
        out() << "  section \"" << terminalSafe(refusal.name) << "\" not created ("
              << (refusal.reason == u"limit" ? "the vault holds 50 sections" : "longer than 40 characters")
              << "): its items go to no section\n";
    }
    if (!plan.refusals.isEmpty()) {
        out() << "  refused: " << plan.refusals.size() << '\n';
        for (const exchange::ImportRefusal& refusal : plan.refusals)
            out() << "    " << refusalText(refusal, plan.format) << '\n';
    }
}

QCoro::Task<int> ImportCommand::execute()
{
    if (arguments().positionals().size() != 1)
        co_return output().usage(QStringLiteral("import takes one file"));
    const QString path = arguments().positional(0);
    std::variant<QByteArray, ImportError> read = exchange::readImportFile(path);
    if (const ImportError* error = std::get_if<ImportError>(&read))
        co_return failImport(*error, ExitUsage);
    const QByteArray file = std::get<QByteArray>(std::move(read));
    const std::optional<ImportFormat> format = chosenFormat(file);
    if (!format)
        co_return m_run.status;
    if (arguments().has(QStringLiteral("map")) && *format != ImportFormat::Csv)
        co_return output().usage(QStringLiteral("--map is for CSV files"));
    if (arguments().has(QStringLiteral("key-file")) && *format != ImportFormat::Kdbx)
        co_return output().usage(QStringLiteral("--key-file is for KeePass files"));

    // Everything that can be checked without a password is, before the vault opens.
    exchange::ImportSource source;
    std::optional<exchange::TamrelExportFile> sealed;
    switch (*format) {
    case ImportFormat::Csv: {
        std::optional<exchange::csv::ColumnMapping> mapping;
        if (const std::optional<QString> text = arguments().value(QStringLiteral("map"))) {
            std::variant<exchange::csv::ColumnMapping, ImportError> parsed = exchange::csv::parseColumnMapping(*text);
            if (const ImportError* error = std::get_if<ImportError>(&parsed))
                co_return failImport(*error, ExitUsage);
            mapping = std::get<exchange::csv::ColumnMapping>(std::move(parsed));
        }
        std::variant<exchange::csv::CsvTable, ImportError> table = exchange::csv::readCsv(file);
        if (const ImportError* error = std::get_if<ImportError>(&table))
            co_return failImport(*error, ExitUsage);
        std::variant<exchange::ImportSource, ImportError> entries =
            exchange::csv::entriesFromCsv(std::get<exchange::csv::CsvTable>(table), mapping);
        if (const ImportError* error = std::get_if<ImportError>(&entries))
            co_return failImport(*error, ExitUsage);
        source = std::get<exchange::ImportSource>(std::move(entries));
        break;
    }
    case ImportFormat::Tamrel: {
        std::variant<exchange::TamrelExportFile, ImportError> parsed = exchange::parseTamrelExport(file);
        if (const ImportError* error = std::get_if<ImportError>(&parsed))
            co_return failImport(*error, ExitUsage);
        sealed = std::get<exchange::TamrelExportFile>(std::move(parsed));
        break;
    }
    case ImportFormat::Kdbx:
        co_return failImport(
            {QStringLiteral("not_available"), QStringLiteral("KeePass files cannot be read by this build yet")},
            ExitError);
    }

    QCoro::Task<std::shared_ptr<engine::VaultEngine>> opening = openVault();
    std::shared_ptr<engine::VaultEngine> vault = co_await opening;
    if (!vault)
        co_return m_run.status;
    if (sealed) {
        QCoro::Task<std::optional<QString>> asking =
            readSecretText(QStringLiteral("Password of the export file: "), QStringLiteral("file password"));
        const std::optional<QString> password = co_await asking;
        if (!password) {
            closeVault(*vault);
            co_return m_run.status;
        }
        output().showStatusLine(QStringLiteral("Opening the file…"));
        std::variant<exchange::ImportSource, ImportError> opened = exchange::openTamrelExport(*sealed, *password);
        output().clearStatusLine();
        if (const ImportError* error = std::get_if<ImportError>(&opened)) {
            closeVault(*vault);
            co_return failImport(*error, error->key == u"wrong_password" ? ExitAuth : ExitUsage);
        }
        source = std::get<exchange::ImportSource>(std::move(opened));
    }

    QCoro::Task<engine::Outcome<exchange::ExportContent>> collecting = exchange::collectExport(*vault, false);
    const engine::Outcome<exchange::ExportContent> current = co_await collecting;
    if (!current.ok()) {
        closeVault(*vault);
        co_return output().fail(current.error());
    }
    const exchange::VaultContents contents{current.value().items, current.value().sections};
    const exchange::ImportPlan plan =
        exchange::planImport(source, contents, arguments().has(QStringLiteral("include-duplicates")));
    const bool dryRun = arguments().has(QStringLiteral("dry-run"));
    if (dryRun) {
        closeVault(*vault);
        if (json())
            output().printJson(QJsonObject{{QStringLiteral("preview"), plan.toJson()}});
        else
            printPreview(plan);
        co_return ExitOk;
    }
    if (!json()) {
        printPreview(plan);
        out().flush();
    }

    exchange::ImportRunOptions options;
    options.progress = [this](qsizetype done, qsizetype total) {
        output().clearStatusLine();
        output().showStatusLine(QStringLiteral("Importing %1 of %2…").arg(done).arg(total));
    };
    QCoro::Task<exchange::ImportReport> running = exchange::runImport(*vault, plan, options);
    const exchange::ImportReport report = co_await running;
    output().clearStatusLine();
    closeVault(*vault);

    const QJsonObject details{{QStringLiteral("preview"), plan.toJson()}, {QStringLiteral("report"), report.toJson()}};
    if (!json()) {
        out() << "Imported " << report.imported << " of " << report.total << " items";
        if (report.sectionsCreated > 0)
            out() << "; " << report.sectionsCreated << (report.sectionsCreated == 1 ? " section" : " sections")
                  << " created";
        out() << ".\n";
    }
    if (report.error)
        co_return output().fail(*report.error, details);
    if (json())
        output().printJson(details);
    co_return ExitOk;
}

} // namespace tamrel::cli
