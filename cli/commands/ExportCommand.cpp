/*
 * Writes the items and sections of the vault to a new file as a tamrel export, a KeePass database
 * or plain CSV. The options and the CSV confirmation are settled before the vault opens; then the
 * export password is read twice, the content is collected into memory and the vault is closed.
 * Only after that is the content encrypted on the thread pool, or turned into CSV directly, and
 * written out. A step that gives up leaves its exit status in m_run, and execute() returns it.
 */
#include "cli/TerminalText.h"
#include "cli/commands/Verbs.h"

#include "crypto/AccountKeys.h"
#include "exchange/ExportContent.h"
#include "exchange/ExportCsv.h"
#include "exchange/ExportFile.h"
#include "exchange/ExportKdbx.h"
#include "exchange/TamrelExport.h"

#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace tamrel::cli {
namespace {

// The file sealed on the thread pool: Argon2id takes a second or more, and the event loop answers the lock
// monitor meanwhile. Empty when nothing could be written.
template <typename Write> QCoro::Task<QByteArray> sealOffTheLoop(Write write)
{
    // The result travels as a shared pointer, so awaiting the future copies a pointer and not the
    // file. The move at the end then takes the bytes out of the one array both sides share.
    QFuture<std::shared_ptr<QByteArray>> future = QtConcurrent::run([write = std::move(write)] {
        // An exception becomes an empty array, the single failure sign the caller tests for.
        try {
            return std::make_shared<QByteArray>(write());
        } catch (...) {
            return std::make_shared<QByteArray>();
        }
    });
    const std::shared_ptr<QByteArray> bytes = co_await future;
    co_return std::move(*bytes);
}

} // namespace

// Gives a password only when both entries match. On an empty result the caller returns
// m_run.status, so a path that returns nothing must have left a status there; for the mismatch,
// gaveUp does it.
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

// Once openVault() has succeeded, each way out has to pass closeVault() exactly once.
QCoro::Task<int> ExportCommand::execute()
{
    const std::optional<QString> format = arguments().value(QStringLiteral("format"));
    const std::optional<QString> path = arguments().value(QStringLiteral("output"));
    if (!arguments().positionals().isEmpty() || !format || !path || path->isEmpty())
        co_return output().usage(QStringLiteral("export takes --format tamrel|kdbx|csv and --output FILE"));
    const bool csv = *format == u"csv";
    const bool kdbx = *format == u"kdbx";
    if (*format != u"tamrel" && !kdbx && !csv)
        co_return output().usage(QStringLiteral("--format takes tamrel, kdbx or csv"));
    const std::optional<QString> cipherWord = arguments().value(QStringLiteral("cipher"));
    // Comes before the check of the cipher's name, so `--format csv --cipher foo` is told that the
    // option does not fit the format, not that foo is unknown.
    if (cipherWord && !kdbx)
        co_return output().usage(QStringLiteral("--cipher is for KeePass files"));
    if (cipherWord && *cipherWord != u"aes" && *cipherWord != u"chacha20")
        co_return output().usage(QStringLiteral("--cipher takes aes or chacha20"));
    // Without --cipher a KeePass file gets AES-256. For the other formats the value is set but not
    // used.
    const exchange::KdbxCipher cipher =
        cipherWord && *cipherWord == u"chacha20" ? exchange::KdbxCipher::ChaCha20 : exchange::KdbxCipher::Aes256;
    // Never over another file: it may be the only copy of something.
    if (QFileInfo::exists(*path))
        co_return output().usage(QStringLiteral("%1 exists; choose a new file").arg(terminalSafe(*path)));
    if (csv && !arguments().has(QStringLiteral("yes"))) {
        // A script says --yes; a person is asked. Either way nobody writes plain passwords by accident.
        if (!m_run.env.inputIsTerminal)
            co_return output().usage(
                QStringLiteral("a CSV export holds every password unencrypted; give --yes to write it"));
        QCoro::Task<TypedAnswer> asking = m_run.env.readLine(
            QStringLiteral("%1 will hold every password unencrypted. Write it? [y/N] ").arg(terminalSafe(*path)));
        const TypedAnswer answer = co_await asking;
        // A lock while the question was waiting is reported as such, apart from a plain "no".
        if (answer.locked)
            co_return output().fail(QStringLiteral("locked"));
        // No input at all becomes an empty string and so counts as "no". " Yes " is trimmed and
        // lowered to "yes" and goes on; "yep" or a bare Enter cancels.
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
    // CSV has nothing to encrypt, so `password` stays unset there; only the two sealing lambdas
    // below dereference it.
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
    // The account's own cost: an export password deserves the protection the master password has. Only a
    // vault opened without that record falls back to the default cost.
    const crypto::KdfParams accountKdf = vault->accountKdfParams().value_or(crypto::KdfParams::defaults());
    // The content and the key derivation cost are already copied out, so the vault need not stay
    // open during the slow encryption. Closing before the content is checked covers success and
    // failure with one call; moving it above the cost lookup would read from a closed vault.
    closeVault(*vault);
    if (!content.ok())
        co_return output().fail(content.error());

    QByteArray bytes;
    if (csv) {
        bytes = exchange::exportCsv(content.value());
    } else {
        output().showStatusLine(QStringLiteral("Encrypting…"));
        const exchange::ExportContent& exported = content.value();
        // The lambdas refer to `content` and `password` in this coroutine's frame while they run
        // on another thread. That holds because the frame is suspended at the co_await below until
        // they finish; neither variable may be changed or moved in between.
        QCoro::Task<QByteArray> sealing =
            kdbx ? sealOffTheLoop([&exported, &password, cipher] {
                return exchange::exportKdbx(exported, exchange::KdbxCredentials{*password, std::nullopt}, cipher);
            })
                 : sealOffTheLoop([&exported, &password, accountKdf] {
                       return exchange::writeTamrelExport(exported, *password, accountKdf);
                   });
        bytes = co_await sealing;
        output().clearStatusLine();
        // Empty means that the writer threw or produced nothing. Stopping here keeps an empty file
        // from being written and reported as an export.
        if (bytes.isEmpty())
            co_return output().reportError(QStringLiteral("error"), QStringLiteral("the file could not be encrypted"),
                                           ExitError);
    }
    const std::optional<exchange::ImportError> failed = exchange::writePrivateFile(*path, bytes);
    // Wiped before the result is looked at, so a failed write clears the buffer too. For CSV it
    // holds each password in the clear.
    crypto::wipeBytes(bytes);
    if (failed)
        co_return output().reportError(failed->key, failed->message, ExitError);

    // Counted from the collected content, not read back from the file.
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
