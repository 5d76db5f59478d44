/*
 * Brings the entries of a CSV file, a tamrel export or a KeePass database into the vault. The file
 * is read and its format settled first, and what can be checked without a password is checked
 * before the vault opens; the two sealed formats then ask for the file's password and are opened
 * on the thread pool. All three end in the same ImportSource, which is compared with the vault's
 * present content to make a plan. The plan is previewed and, unless this is a dry run, carried
 * out. What the KeePass reader itself skipped or moved is kept in m_keepassReport and joins the
 * preview.
 */
#include "cli/TerminalText.h"
#include "cli/commands/Verbs.h"

#include "exchange/ExportContent.h"
#include "exchange/ImportFile.h"
#include "exchange/ImportFormat.h"
#include "exchange/ImportPlan.h"
#include "exchange/ImportRun.h"
#include "exchange/KdbxImportSource.h"
#include "exchange/TamrelExport.h"
#include "exchange/csv/CsvFormat.h"
#include "exchange/csv/CsvReader.h"
#include "exchange/kdbx/KdbxHeader.h"
#include "exchange/kdbx/KdbxLimits.h"
#include "exchange/kdbx/KdbxReader.h"

#include "crypto/SecretBytes.h"

#include <QFuture>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>
#include <variant>

namespace tamrel::cli {
namespace {

using exchange::ImportError;
using exchange::ImportFormat;

// execute() reads the file before it knows the format, so the size limits of the formats have to
// fit together. The build stops if a change to either constant lets KeePass files be larger than
// tamrel exports.
static_assert(exchange::kdbx::kMaxFileBytes <= exchange::kMaxTamrelExportBytes);

// The database opened on the thread pool: its key derivation may take seconds, and the event loop answers
// the lock monitor meanwhile.
QCoro::Task<exchange::KdbxReadResult> readKdbxOffTheLoop(QByteArray file, exchange::KdbxCredentials credentials)
{
    // Both arguments are moved into the lambda, so the pool thread works on its own data and not
    // on this coroutine's frame. The lambda is `mutable` because the key file's bytes are wiped in
    // place after use.
    QFuture<std::shared_ptr<const exchange::KdbxReadResult>> future =
        QtConcurrent::run([file = std::move(file), credentials = std::move(credentials)]() mutable {
            auto result = std::make_shared<const exchange::KdbxReadResult>(exchange::readKdbx(file, credentials));
            // The only copy left of the key file's bytes is this one.
            if (credentials.keyFile)
                crypto::wipeBytes(*credentials.keyFile);
            return result;
        });
    const std::shared_ptr<const exchange::KdbxReadResult> result = co_await future;
    // The shared result is const, so this copies it; it cannot be moved out.
    co_return *result;
}

// Works like readKdbxOffTheLoop: the opening runs on the pool while the event loop goes on. A
// failure, a wrong password included, comes back as the ImportError side of the variant.
QCoro::Task<std::variant<exchange::ImportSource, ImportError>>
openTamrelExportOffTheLoop(exchange::TamrelExportFile file, QString password)
{
    using Opened = std::variant<exchange::ImportSource, ImportError>;
    QFuture<std::shared_ptr<const Opened>> future =
        QtConcurrent::run([file = std::move(file), password = std::move(password)] {
            return std::make_shared<const Opened>(exchange::openTamrelExport(file, password));
        });
    const std::shared_ptr<const Opened> opened = co_await future;
    co_return *opened;
}

// One line for an entry the plan refused. Position 7, name "Mail" and reason "columns" in a CSV
// file give: row 7 "Mail": not as many fields as the header.
QString refusalText(const exchange::ImportRefusal& refusal, const QString& format)
{
    // Tested by prefix, so a format text that goes on after "csv" is still counted in rows.
    const QString place = format.startsWith(u"csv") ? QStringLiteral("row %1").arg(refusal.position)
                                                    : QStringLiteral("entry %1").arg(refusal.position);
    // The raw reason is the fallback: one not listed below is printed as it stands instead of
    // vanishing.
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

// Prints the error under its own key and gives back the exit status, so a caller can report and
// return in one statement. The caller picks the status, because the same kind of error may mean
// bad input or a failed password.
int ImportCommand::failImport(const ImportError& error, int status)
{
    return output().reportError(error.key, error.message, status);
}

// A given --format wins and the bytes are not looked at; without it the content decides. An
// unknown word reports a usage error and returns nothing, after which execute() returns the status
// left in m_run.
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

// The source and the number to add are always printed, even when it is 0; the other lines appear
// only when they have something to tell. `keepass` is null for the other formats.
void ImportCommand::printPreview(const exchange::ImportPlan& plan, const exchange::KdbxReadReport* keepass)
{
    out() << "From " << plan.format << ":\n";
    out() << "  to add: " << plan.items.size() << '\n';
    if (!plan.newSections.isEmpty()) {
        QStringList names;
        // Names come from the imported file, so they pass through terminalSafe before they reach
        // the terminal; the same goes for the names printed further down.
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
    // Has to follow the attachments line directly: the report starts with the indented list of the
    // entries they belong to.
    if (keepass)
        printKeepassReport(*keepass);
    for (const exchange::SectionRefusal& refusal : plan.sectionRefusals) {
        // Any reason other than "limit" is worded as a name that is too long, so a new reason
        // needs its own text here. The 50 and the 40 are fixed words of the message and do not
        // follow a changed limit.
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

// Tells what the KeePass reader left out or changed before the plan was made. Its blank entries
// are therefore counted apart from plan.blank, and both lines can appear in one preview.
void ImportCommand::printKeepassReport(const exchange::KdbxReadReport& report)
{
    // Under the plan's count of attachments left out.
    for (const exchange::KdbxReadReport::Attachments& entry : report.attachmentsNotImported) {
        QStringList names;
        for (const QString& name : entry.names)
            names.append(terminalSafe(name));
        out() << "    \"" << terminalSafe(entry.entryName) << "\": " << names.join(QStringLiteral(", ")) << '\n';
    }
    if (report.skippedRecycleBinEntries > 0)
        out() << "  in the recycle bin (skipped): " << report.skippedRecycleBinEntries << '\n';
    if (report.skippedBlankEntries > 0)
        out() << "  empty KeePass entries (skipped): " << report.skippedBlankEntries << '\n';
    if (report.customFieldsMovedToNotes > 0)
        out() << "  custom fields moved into the notes: " << report.customFieldsMovedToNotes << '\n';
    // These entries are named one by one, not just counted, so that the user can find them and
    // copy the fields by hand.
    if (!report.entriesWithFieldsLeftOut.isEmpty()) {
        out() << "  custom fields left out (the notes would pass " << exchange::kdbx::kMaxImportedNotes
              << " characters):\n";
        for (const QString& name : report.entriesWithFieldsLeftOut)
            out() << "    \"" << terminalSafe(name) << "\"\n";
    }
}

// Asks for the password and opens the database. On an empty result the vault is already closed and
// the exit status is in m_run, so the caller only returns; on success the vault stays open and the
// caller has to close it.
QCoro::Task<std::optional<exchange::ImportSource>> ImportCommand::openKdbx(engine::VaultEngine& vault, QByteArray file,
                                                                           std::optional<QByteArray> keyFile)
{
    // With a key file the password may be empty: many such databases have none.
    const bool hasKeyFile = keyFile.has_value();
    QCoro::Task<std::optional<QString>> asking =
        readSecretText(QStringLiteral("Password of the KeePass file: "), QStringLiteral("file password"), hasKeyFile);
    std::optional<QString> password = co_await asking;
    // The key file has not been handed on yet, so this exit has to wipe it itself.
    if (!password) {
        if (keyFile)
            crypto::wipeBytes(*keyFile);
        closeVault(vault);
        co_return std::nullopt;
    }
    exchange::KdbxCredentials credentials;
    // An empty entry leaves the password unset instead of setting it to "". In KeePass the two
    // give different keys: a database locked by a key file alone has no password part at all.
    if (!password->isEmpty())
        credentials.password = std::move(*password);
    // From this move on, wiping the key file's bytes is the task of the lambda in
    // readKdbxOffTheLoop.
    credentials.keyFile = std::move(keyFile);
    output().showStatusLine(QStringLiteral("Opening the file…"));
    QCoro::Task<exchange::KdbxReadResult> reading = readKdbxOffTheLoop(std::move(file), std::move(credentials));
    exchange::KdbxReadResult read = co_await reading;
    // Cleared before the result is looked at, so that an error message does not run into the
    // status text.
    output().clearStatusLine();
    if (!read.ok()) {
        closeVault(vault);
        const ImportError error = exchange::kdbxImportError(read.error());
        // A wrong password gets a status of its own, so a script can tell it from a damaged or
        // unsupported file.
        gaveUp(failImport(error, error.key == u"wrong_password" ? ExitAuth : ExitUsage));
        co_return std::nullopt;
    }
    // The return value carries the entries only; execute() picks the report up from this member
    // for the preview.
    m_keepassReport = read.value().report;
    co_return exchange::importSourceFromKdbx(read.value());
}

// After openVault() has succeeded, each return must have closed the vault. The one return without
// its own closeVault() call is the one after openKdbx(), which has done it already.
QCoro::Task<int> ImportCommand::execute()
{
    if (arguments().positionals().size() != 1)
        co_return output().usage(QStringLiteral("import takes one file"));
    const QString path = arguments().positional(0);
    std::variant<QByteArray, ImportError> read = exchange::readImportFile(path);
    if (const ImportError* error = std::get_if<ImportError>(&read))
        co_return failImport(*error, ExitUsage);
    QByteArray file = std::get<QByteArray>(std::move(read));
    const std::optional<ImportFormat> format = chosenFormat(file);
    if (!format)
        co_return m_run.status;
    // Compared with the settled format, not with the --format word, so --map is also refused when
    // the content was recognised as something other than CSV.
    if (arguments().has(QStringLiteral("map")) && *format != ImportFormat::Csv)
        co_return output().usage(QStringLiteral("--map is for CSV files"));
    if (arguments().has(QStringLiteral("key-file")) && *format != ImportFormat::Kdbx)
        co_return output().usage(QStringLiteral("--key-file is for KeePass files"));

    // Everything that can be checked without a password is, before the vault opens.
    exchange::ImportSource source;
    // Set only for a tamrel export; after the switch its presence selects the branch that asks for
    // that file's password.
    std::optional<exchange::TamrelExportFile> sealed;
    std::optional<QByteArray> keyFile;
    switch (*format) {
    // CSV needs no password, so this case fills `source` completely and both password branches
    // below are passed over.
    case ImportFormat::Csv: {
        std::optional<exchange::csv::ColumnMapping> mapping;
        // Without --map the mapping stays unset and entriesFromCsv is called with none.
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
        // Only the outer form is parsed here. The entries stay sealed until the password is known,
        // but a file that is no export at all fails before anyone types anything.
        std::variant<exchange::TamrelExportFile, ImportError> parsed = exchange::parseTamrelExport(file);
        if (const ImportError* error = std::get_if<ImportError>(&parsed))
            co_return failImport(*error, ExitUsage);
        sealed = std::get<exchange::TamrelExportFile>(std::move(parsed));
        break;
    }
    case ImportFormat::Kdbx: {
        // What the header alone tells (not KeePass, an unknown cipher or KDF, a cost too high) is said before
        // any password is asked.
        const exchange::kdbx::Checked<exchange::kdbx::KdbxHeader> header = exchange::kdbx::KdbxHeader::parse(file);
        if (!header.ok())
            co_return failImport(exchange::kdbxImportError(header.error()), ExitUsage);
        if (const std::optional<QString> keyPath = arguments().value(QStringLiteral("key-file"))) {
            // Read now so that a wrong path is reported before two passwords have been asked for.
            // Every later exit has to see to these bytes.
            std::variant<QByteArray, ImportError> key =
                exchange::readImportFile(*keyPath, exchange::kdbx::kMaxFileBytes);
            if (const ImportError* error = std::get_if<ImportError>(&key))
                co_return failImport(*error, ExitUsage);
            keyFile = std::get<QByteArray>(std::move(key));
        }
        break;
    }
    }

    QCoro::Task<std::shared_ptr<engine::VaultEngine>> opening = openVault();
    std::shared_ptr<engine::VaultEngine> vault = co_await opening;
    // The key file is still owned here, so it is wiped before the command gives up.
    if (!vault) {
        if (keyFile)
            crypto::wipeBytes(*keyFile);
        co_return m_run.status;
    }
    if (sealed) {
        QCoro::Task<std::optional<QString>> asking =
            readSecretText(QStringLiteral("Password of the export file: "), QStringLiteral("file password"));
        const std::optional<QString> password = co_await asking;
        if (!password) {
            closeVault(*vault);
            co_return m_run.status;
        }
        output().showStatusLine(QStringLiteral("Opening the file…"));
        QCoro::Task<std::variant<exchange::ImportSource, ImportError>> unsealing =
            openTamrelExportOffTheLoop(*sealed, *password);
        std::variant<exchange::ImportSource, ImportError> opened = co_await unsealing;
        output().clearStatusLine();
        // Reported like a KeePass failure: ExitAuth for a wrong password, ExitUsage for the rest.
        if (const ImportError* error = std::get_if<ImportError>(&opened)) {
            closeVault(*vault);
            co_return failImport(*error, error->key == u"wrong_password" ? ExitAuth : ExitUsage);
        }
        source = std::get<exchange::ImportSource>(std::move(opened));
    } else if (*format == ImportFormat::Kdbx) {
        // Both arguments are moved from, so neither `file` nor `keyFile` may be used as data after
        // this line.
        QCoro::Task<std::optional<exchange::ImportSource>> unlocking =
            openKdbx(*vault, std::move(file), std::move(keyFile));
        std::optional<exchange::ImportSource> opened = co_await unlocking;
        // No closeVault() here: openKdbx() has closed the vault, and its status is in m_run.
        if (!opened)
            co_return m_run.status;
        source = std::move(*opened);
    }

    // The import looks for duplicates in what this returns. The `false` is the argument
    // ExportCommand fills from --include-shared, so shared items are not asked for.
    QCoro::Task<engine::Outcome<exchange::ExportContent>> collecting = exchange::collectExport(*vault, false);
    const engine::Outcome<exchange::ExportContent> current = co_await collecting;
    if (!current.ok()) {
        closeVault(*vault);
        co_return output().fail(current.error());
    }
    const exchange::VaultContents contents{current.value().items, current.value().sections};
    // With --include-duplicates the plan is told to keep entries that would otherwise be skipped
    // as repeats.
    exchange::ImportPlan plan =
        exchange::planImport(source, contents, arguments().has(QStringLiteral("include-duplicates")));
    // The plan holds all the run needs; a large file's entries would otherwise stay beside it throughout.
    source = {};
    file.clear();
    // Turned into JSON now because the plan is moved into runImport below, while the preview is
    // still needed for the final output.
    QJsonObject preview = plan.toJson();
    if (m_keepassReport)
        preview.insert(QStringLiteral("keepass"), exchange::kdbxReportToJson(*m_keepassReport));
    const exchange::KdbxReadReport* keepass = m_keepassReport ? &*m_keepassReport : nullptr;
    const bool dryRun = arguments().has(QStringLiteral("dry-run"));
    // A dry run does everything up to here, passwords and duplicate search included, so its
    // preview is the plan a real run would start from. It ends before the first write.
    if (dryRun) {
        closeVault(*vault);
        if (json())
            output().printJson(QJsonObject{{QStringLiteral("preview"), preview}});
        else
            printPreview(plan, keepass);
        co_return ExitOk;
    }
    // In JSON mode the preview waits and goes out with the report as one object. As text it is
    // flushed now, so that it stands above the progress line.
    if (!json()) {
        printPreview(plan, keepass);
        out().flush();
    }

    exchange::ImportRunOptions options;
    // The old line is cleared first so that the new count replaces it. The callback holds `this`,
    // which is sound because the run is awaited within this method.
    options.progress = [this](qsizetype done, qsizetype total) {
        output().clearStatusLine();
        output().showStatusLine(QStringLiteral("Importing %1 of %2…").arg(done).arg(total));
    };
    QCoro::Task<exchange::ImportReport> running = exchange::runImport(*vault, std::move(plan), options);
    const exchange::ImportReport report = co_await running;
    output().clearStatusLine();
    // Closed before the report is examined, so one call serves a complete run and one that stopped
    // midway.
    closeVault(*vault);

    // Built for both outcomes: on an error it tells the caller how much had already been imported.
    const QJsonObject details{{QStringLiteral("preview"), preview}, {QStringLiteral("report"), report.toJson()}};
    if (!json()) {
        // Printed even when an error follows, since some items may be in the vault by then. With 8
        // of 10 items and one new section it reads: Imported 8 of 10 items; 1 section created.
        out() << "Imported " << report.imported << " of " << report.total << " items";
        if (report.sectionsCreated > 0)
            out() << "; " << report.sectionsCreated << (report.sectionsCreated == 1 ? " section" : " sections")
                  << " created";
        out() << ".\n";
    }
    // The details go along with the error, and the return keeps the printJson below from giving
    // them a second time.
    if (report.error)
        co_return output().fail(*report.error, details);
    if (json())
        output().printJson(details);
    co_return ExitOk;
}

} // namespace tamrel::cli
