/*
 * Runs command lines of the client in process and checks their exit status, output, saved state
 * and the requests they sent. `CliRun` is the harness: it builds a fresh `CliApp` for each run,
 * fed by queued input lines and by a scripted server whose answers a test queues beforehand, in
 * the order the command will ask for them. A typical test signs in with `signedInTo()`, queues an
 * unlock with `scriptUnlock()`, sets the input, runs, then opens what was sent with
 * `sealedItemOf()`. Store, profile and offline copy outlive a run, so a second run on the same
 * `CliRun` sees what the first left. Some tests skip the app and call one function directly, such
 * as `matchItem` or `terminalSafe`.
 */
#include "cli/CaFile.h"
#include "cli/CliApp.h"
#include "cli/InputChecks.h"
#include "cli/ItemReference.h"
#include "cli/ServerOrigin.h"
#include "cli/TerminalText.h"
#include "cli/plain/TypedInput.h"

#include "crypto/SectionList.h"
#include "engine/ItemRecord.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/InMemoryOfflineCopy.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tamrel;
using namespace tamrel::cli;
using namespace Qt::Literals::StringLiterals;
using test::account;

namespace {

// The item a PUT request carries, opened with the account's vault key.
QJsonObject sealedItemOf(const engine::FetchRequest& put)
{
    const QJsonObject body = test::ScriptedServer::bodyOf(put);
    // The item's id is the last segment of the request's URL, and the envelope is filled by
    // position: iv, ciphertext, tag. The three have the same type, so a swap would still compile
    // and show up only when the item is opened.
    const crypto::SealedItem sealed{put.url.section(u'/', -1),
                                    {crypto::base64ToBytes(body.value(u"iv"_s).toString()),
                                     crypto::base64ToBytes(body.value(u"ciphertext"_s).toString()),
                                     crypto::base64ToBytes(body.value(u"tag"_s).toString())},
                                    {}};
    // Opening needs the key the command sealed with, so this works for items of the fixture's
    // account alone. A test that reads a field from the result therefore also shows that the right
    // vault key was used.
    return crypto::openItem(account().provisioned.vaultKey, sealed).toObject();
}

// Which encodings of the secret a scan met. They are kept apart because a copy in a byte buffer is
// UTF-8 and a copy in a `QString` is UTF-16, so a failing test tells which kind of variable still
// holds the password.
struct MemoryFinding
{
    bool utf8 = false;
    bool utf16 = false;
};

// A random password that this test keeps only XOR-masked, in UTF-8 and in UTF-16, so that searching the
// process's memory for it finds the copies the code under test made and none of the test's own.
class MaskedSecret
{
public:
    // Builds the password one character at a time and masks each at once, so the whole plain text
    // never lies together in one of the object's buffers. Without compatibility characters it is
    // 24 letters: 24 bytes of UTF-8 and 48 of UTF-16. With them, two more characters follow at i =
    // 3, 11 and 19, which gives 42 and 60 bytes.
    explicit MaskedSecret(bool withCompatibilityCharacters)
    {
        QRandomGenerator* random = QRandomGenerator::global();
        // The upper bound of `bounded` is exclusive, so the key is 1 to 255. A key of 0 would
        // leave the text unmasked, and the scan would then find the test's own copy and blame the
        // client.
        m_key = static_cast<unsigned char>(random->bounded(1, 256));
        for (int i = 0; i < 24; ++i) {
            const char letter = static_cast<char>('a' + random->bounded(26));
            appendMasked(QByteArrayView(&letter, 1), {char16_t(letter)});
            // NFKC turns the ligature into "fi" and the circled digit into "1", so a password with
            // these characters really is changed by normalisation, where plain letters pass
            // through as they are.
            if (withCompatibilityCharacters && i % 8 == 3) {
                appendMasked("\xef\xac\x81", {u'\xfb01'}); // LATIN SMALL LIGATURE FI
                appendMasked("\xe2\x91\xa0", {u'\x2460'}); // CIRCLED DIGIT ONE
            }
        }
    }

    // Unmasks the UTF-8 form into a new buffer that belongs to the caller. This is the one place
    // where the test has the whole password in plain form, so the result should go straight to the
    // code under test and not be kept in a variable that is still alive during the scan.
    crypto::SecretBytes reveal() const
    {
        crypto::SecretBytes plain(m_utf8.size());
        for (qsizetype i = 0; i < m_utf8.size(); ++i)
            plain.data()[i] = static_cast<unsigned char>(m_utf8[i]) ^ m_key;
        return plain;
    }

    // Every readable and writable mapping of this process: heap, stacks, data.
    MemoryFinding findInMemory() const
    {
        // Takes the list of mappings from the kernel, reads each writable one in pieces of up to 1
        // MiB and searches every piece for both encodings. It must be called at the very moment in
        // question, from `onQuestion`, because memory released or overwritten later would tell
        // nothing about that moment.
        MemoryFinding found;
        QFile maps(u"/proc/self/maps"_s);
        if (!maps.open(QIODevice::ReadOnly))
            return found;
        const QList<QByteArray> regions = maps.readAll().split('\n');
        // Reading through this file instead of through pointers makes an unreadable page a failed
        // `pread`; touching the same address directly would crash the test.
        const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        QByteArray chunk(1 << 20, '\0');
        for (const QByteArray& region : regions) {
            const QList<QByteArray> fields = region.simplified().split(' ');
            // A line of the list starts with the address range and the permissions, for example
            // `7f00a000-7f00b000 rw-p`. `simplified()` collapses runs of blanks so that the two
            // are always fields 0 and 1. The empty piece after the last newline has a single field
            // and is skipped by the size check.
            if (fields.size() < 2 || !fields[1].startsWith("rw") || region.contains("[vvar]"))
                continue;
            const QList<QByteArray> range = fields[0].split('-');
            // Both ends are hexadecimal without a prefix, hence the explicit base 16. The end
            // address is exclusive, which is why the loop runs while `at < end`.
            quint64 at = range.value(0).toULongLong(nullptr, 16);
            const quint64 end = range.value(1).toULongLong(nullptr, 16);
            while (at < end) {
                const qsizetype wanted = qsizetype(std::min<quint64>(chunk.size(), end - at));
                const ssize_t n = ::pread(mem, chunk.data(), size_t(wanted), off_t(at));
                // Leaves this mapping only; the outer loop goes on with the next one.
                if (n <= 0)
                    break;
                const QByteArrayView view(chunk.constData(), n);
                // A hit is kept for the rest of the scan, and the short circuit then saves the
                // search for that encoding in the remaining pieces.
                found.utf8 = found.utf8 || contains(view, m_utf8);
                found.utf16 = found.utf16 || contains(view, m_utf16);
                // Overlap the next read, so a copy across the boundary is seen too.
                const qsizetype step = n > m_utf16.size() ? n - m_utf16.size() : n;
                // The overlap is the length of the UTF-16 form, the longer of the two, so it
                // covers both. With 48 bytes, a full read of 1,048,576 advances by 1,048,528. A
                // tail no longer than the overlap advances by its whole length: a mapping of 4096
                // bytes is read as 4096, then as the last 48, and ends. Subtracting there as well
                // would give a step of 0 and an endless loop.
                at += quint64(step);
            }
        }
        ::close(mem);
        return found;
    }

private:
    // Appends one character to both masked forms. The caller passes the two encodings of the same
    // character, and nothing here checks that they agree.
    void appendMasked(QByteArrayView utf8, std::initializer_list<char16_t> utf16)
    {
        for (const char byte : utf8)
            m_utf8.append(char(static_cast<unsigned char>(byte) ^ m_key));
        for (const char16_t unit : utf16) {
            // Low byte first, as a `char16_t` lies in the memory of a little-endian machine:
            // U+FB01 gives 01, then FB, each XORed with the key. The other order would never match
            // a real `QString`.
            m_utf16.append(char((unit & 0xff) ^ m_key));
            m_utf16.append(char((unit >> 8) ^ m_key));
        }
    }

    // Masks each byte of the haystack while comparing, instead of unmasking the needle. A plain
    // needle would itself be a copy in this process's memory, and the scan would find it. A
    // haystack shorter than the needle fails the loop condition at once and gives false.
    bool contains(QByteArrayView haystack, const QByteArray& masked) const
    {
        // Both sides are read as unsigned bytes. The XOR yields an int from 0 to 255, and a masked
        // byte of 0x80 or more, read as a signed char, would be negative and never equal it.
        const auto* bytes = reinterpret_cast<const unsigned char*>(haystack.data());
        const auto* needle = reinterpret_cast<const unsigned char*>(masked.constData());
        for (qsizetype i = 0; i + masked.size() <= haystack.size(); ++i) {
            qsizetype k = 0;
            while (k < masked.size() && (bytes[i + k] ^ m_key) == needle[k])
                ++k;
            if (k == masked.size())
                return true;
        }
        return false;
    }

    // One key for both forms; it must be set before the first `appendMasked`, as the constructor
    // does.
    unsigned char m_key = 0;
    // The password in UTF-8, masked. `reveal()` starts from this form.
    QByteArray m_utf8;
    // The password in UTF-16, low byte first, masked. Its length also sets the overlap between two
    // reads of the scan.
    QByteArray m_utf16;
};

// A --ca-file of the given kind in `dir`; empty when it could not be made.
QString caFileOf(const QString& kind, const QTemporaryDir& dir)
{
    // Naming the path creates nothing, so the kind "missing" can return it as it is. The other
    // kinds that make a file in `dir` put it here, so the caller can expect this path in the error
    // message.
    const QString path = dir.filePath(u"ca.pem"_s);
    const auto write = [&path](const QByteArray& bytes) {
        QFile file(path);
        // The comparison binds tighter than `&&`, and `&&` tighter than `?:`, so the path comes
        // back only when the file opened and all bytes were accepted. The file closes when the
        // lambda returns, which puts the bytes on disk before the command reads them.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
    };
    // Has the `openssl` tool make a self-signed P-256 certificate and its unencrypted key in one
    // call, then returns the file asked for. If the tool is missing, fails or takes over 30
    // seconds, the result is empty.
    const auto generated = [&dir](const QString& which) {
        QProcess openssl;
        openssl.start(u"openssl"_s,
                      {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                       u"-nodes"_s, u"-subj"_s, u"/CN=Test CA"_s, u"-days"_s, u"1"_s, u"-keyout"_s,
                       dir.filePath(u"key.pem"_s), u"-out"_s, dir.filePath(u"cert.pem"_s)});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return QByteArray();
        QFile file(dir.filePath(which == u"key"_s ? u"key.pem"_s : u"cert.pem"_s));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    if (kind == u"missing"_s)
        return path;
    if (kind == u"directory"_s)
        return dir.path();
    // A device that can be opened and never ends. A client that read until the end of the file
    // would not come back, so this kind has to be refused for what it is, before its content is
    // read.
    if (kind == u"zero"_s)
        return u"/dev/zero"_s;
    // Opening a FIFO for reading normally blocks until someone opens it for writing, which nobody
    // does here. A client that opened it the plain way before looking at its type would hang
    // instead of reporting an error.
    if (kind == u"fifo"_s)
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    if (kind == u"empty"_s)
        return write({});
    if (kind == u"text"_s)
        return write("just some text\n");
    // The armour lines are well formed and only the content is no certificate, so looking for the
    // BEGIN line is not enough to pass this case.
    if (kind == u"garbage"_s)
        return write("-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n");
    if (kind == u"key"_s)
        return write(generated(u"key"_s));
    // The kinds from here on need a real certificate. Without one the result is empty, and the
    // callers stop at their `QVERIFY` instead of testing the wrong thing.
    const QByteArray certificate = generated(u"cert"_s);
    if (certificate.isEmpty())
        return QString();
    // A usable certificate comes first and the padding alone brings the file past the limit, so
    // size is the sole reason left to refuse it.
    if (kind == u"large"_s)
        return write(certificate + QByteArray(kMaxCaFileBytes, '#'));
    return write(certificate);
}

// One command line run in process: standard input is a list of lines, the outputs are strings.
struct CliRun
{
    // Keeps a reference to the server, which must therefore outlive this object. `lines` are what
    // a person would type, in the order of the prompts: usually the master password first, then
    // the values asked for with `--secret`.
    CliRun(test::ScriptedServer& scripted, std::shared_ptr<engine::InMemorySecureStore> secureStore,
           QStringList lines = {})
        : server(scripted), store(std::move(secureStore)), input(std::move(lines))
    {}

    test::ScriptedServer& server;
    std::shared_ptr<engine::InMemorySecureStore> store;
    QStringList input;
    // Bytes that need not be valid UTF-8, which `input` cannot carry since its lines are converted
    // from `QString`.
    QList<QByteArray> rawInput; // read before `input`
    // Called while the command waits at a visible question, before the answer is taken. The memory
    // test does its scan here.
    std::function<void(const QString&)> onQuestion;
    QString out;
    QString err;
    // Stands in for the profile on disk: `saveProfile` overwrites it and the next run loads it
    // again, whatever profile name the settings hold.
    CliProfileRecord profile;
    // Texts put on the clipboard, oldest first. A run does not clear them, so one comparison can
    // cover several copies.
    QStringList copied;
    // When set, the environment reports this text as the reason why there is no secure store.
    std::optional<QString> storeProblem;
    // The settings of each engine made, over all runs. Since an engine is always wired to the
    // scripted server, this is where a test sees which server and CA file the command really
    // chose. An empty list means the command stopped before it needed an engine.
    QList<CliSettings> engineSettings;
    // The only environment variables the command sees through its environment object. A name that
    // is not in here counts as unset, so the variables of the shell that runs the tests do not
    // reach it this way.
    QHash<QString, QString> variables;
    // The clock in seconds since the epoch. It stands still during a run, which makes one-time
    // codes and their remaining time predictable.
    qint64 now = 0;
    // The two defaults are those of a person typing while the messages go to a file: questions may
    // be asked, but the progress line is not drawn. A test changes them to play a full terminal or
    // a script.
    bool errIsTerminal = false;
    bool inputIsTerminal = true;
    QStringList questions; // the visible questions asked, in order
    // Shared with the engine of every run on this object, so the copy one run leaves is there when
    // a later one finds no connection.
    std::shared_ptr<test::InMemoryOfflineCopy> cache = std::make_shared<test::InMemoryOfflineCopy>();
    bool changeOutcomeUnknown = false; // what the transport says of the latest failed request

    // A stored session of `origin`, as a sign-in there leaves it.
    void signedInTo(const QString& origin = test::kOrigin)
    {
        // A usable session needs both halves: the token in the store and, in the profile, the
        // server it belongs to. An empty `origin` makes the case of a session whose server is not
        // known, which commands refuse.
        store->session = engine::StoredSession{test::sessionToken(), account().email, test::kDeviceId};
        profile.sessionOrigin = origin;
    }

    // Takes the arguments as raw bytes, the way a process receives them. This overload is the one
    // that can carry invalid UTF-8; the other starts from text that is already decoded.
    int run(const QList<QByteArray>& rawArguments)
    {
        return runWith([&](CliApp& app) { return app.run(rawArguments); });
    }

    int run(const QStringList& arguments)
    {
        return runWith([&](CliApp& app) { return app.run(arguments); });
    }

    // Both overloads of `run` end here. The outputs are emptied first, while store, profile,
    // input, questions, copied texts and engine settings stay as the last run left them. The
    // streams live on this stack frame and the app holds pointers to them, so the app must finish
    // before the function returns; waiting for its coroutine at the end ensures that.
    template <typename Start> int runWith(Start start)
    {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        CliEnvironment environment;
        environment.out = &outStream;
        environment.err = &errStream;
        // One queue serves hidden and visible prompts alike, so a test's lines are used strictly
        // in the order the command asks. `nullopt` means the end of the input, which differs from
        // an empty line: an empty string in the list is an answer.
        auto nextLine = [this](const QString&) -> std::optional<QByteArray> {
            if (!rawInput.isEmpty())
                return rawInput.takeFirst();
            if (input.isEmpty())
                return std::nullopt;
            return input.takeFirst().toUtf8();
        };
        // The app awaits its answers, as it must when a person is typing. Here the answer is
        // known, so it is wrapped as one that is ready at once.
        const auto typed = [](std::optional<QByteArray> line) {
            return answeredAtOnce(line ? std::optional(crypto::SecretBytes::takeFrom(*line)) : std::nullopt);
        };
        // `secretSource` goes before the queued lines, so a test can supply a secret that was
        // never stored in a `QString`. Hidden prompts are not recorded in `questions`.
        environment.readSecret = [this, nextLine, typed](const QString& prompt, bool) {
            if (secretSource)
                return answeredAtOnce(secretSource());
            return typed(nextLine(prompt));
        };
        // The order matters: the question is recorded and `onQuestion` runs before the answer is
        // taken. A question thus counts as asked even when the input has ended and no answer
        // follows.
        environment.readLine = [this, nextLine, typed](const QString& prompt) {
            questions.append(prompt);
            if (onQuestion)
                onQuestion(prompt);
            return typed(nextLine(prompt));
        };
        // The settings are recorded but do not choose the server: the client always talks to the
        // scripted one under `test::kOrigin`. A test that names another server must look at
        // `engineSettings`, not at the requests, to see what was selected.
        environment.makeEngine = [this](const CliSettings& settings) {
            engineSettings.append(settings);
            engine::EngineDependencies dependencies;
            dependencies.api = std::make_shared<engine::ApiClient>(test::kOrigin, server.fetch());
            dependencies.store = store;
            dependencies.cache = cache;
            dependencies.apiOrigin = test::kOrigin;
            return std::make_unique<engine::VaultEngine>(std::move(dependencies));
        };
        environment.loadProfile = [this](const CliSettings&) {
            return profile;
        };
        environment.saveProfile = [this](const CliSettings&, const CliProfileRecord& record) {
            profile = record;
        };
        environment.secureStoreProblem = [this] {
            return storeProblem;
        };
        // Returning no text means that copying worked; a text would be the reason why it did not.
        environment.copyToClipboard = [this](const QString& text) -> std::optional<QString> {
            copied.append(text);
            return std::nullopt;
        };
        // Used when neither `--server` nor `TAMREL_SERVER` names a server. It equals the origin
        // `signedInTo()` records by default, so a plain command finds its session at the right
        // server.
        environment.defaultServer = test::kOrigin;
        environment.environmentVariable = [this](const QString& name) -> std::optional<QString> {
            return variables.contains(name) ? std::optional<QString>(variables.value(name)) : std::nullopt;
        };
        environment.errIsTerminal = errIsTerminal;
        environment.inputIsTerminal = inputIsTerminal;
        environment.changeOutcomeUnknown = [this] {
            return changeOutcomeUnknown;
        };
        environment.now = [this] {
            return now;
        };
        CliApp app(std::move(environment));
        // Runs the event loop until the command's coroutine is done, then hands back its exit
        // status.
        return QCoro::waitFor(start(app));
    }

    // When set, secrets come from here instead of the input lines.
    std::function<std::optional<crypto::SecretBytes>()> secretSource;
};

// Queues the six answers an unlock uses up, in this order: the vault key record twice, the
// auto-save switches, the items, the shared items and the sections. Each run that unlocks needs
// its own set, so tests call this again before the next command. The answer to a change is queued
// after it. With a wrong password only the first two are used.
void scriptUnlock(test::ScriptedServer& server, const QJsonObject& items = test::itemsAnswer())
{
    server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord()).ok(test::autoSaveAnswer()).ok(items);
    server.ok(test::sharedAnswer()).ok(test::foldersAnswer());
}

// Packs items as the server would send them, sealed for the fixture's account, under a fixed
// revision of 3. The caller chooses the ids, so a test can name an item by an id or by the start
// of one.
QJsonObject vaultOf(const QList<std::pair<QString, QJsonObject>>& items)
{
    QJsonArray records;
    for (const auto& [id, item] : items)
        records.append(account().serverItem(id, item));
    return {{QStringLiteral("items"), records}, {QStringLiteral("revision"), 3}};
}

} // namespace

// Each slot ending in `_data` supplies the rows for the slot of the same name, which runs once per
// row. A test that runs commands makes its own server and `CliRun`, so nothing carries over from
// one row to the next.
class TestCliApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusesWrongCommandLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The expected message is looked for anywhere in the error text. An empty one is contained
        // in any text, so this row checks the status and the absence of requests.
        QTest::newRow("nothing") << QStringList() << int(ExitUsage) << QString();
        QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << int(ExitUsage)
                                         << QStringLiteral("unknown command frobnicate");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("list"), QStringLiteral("--colour")}
                                        << int(ExitUsage) << QStringLiteral("unknown option --colour");
        // `--reveal` exists, but for `show`. Options are checked against the command they follow,
        // not against a list common to all commands.
        QTest::newRow("option of another command") << QStringList{QStringLiteral("status"), QStringLiteral("--reveal")}
                                                   << int(ExitUsage) << QStringLiteral("unknown option --reveal");
        QTest::newRow("plain http server")
            << QStringList{QStringLiteral("--server"), QStringLiteral("http://example.org"), QStringLiteral("status")}
            << int(ExitUsage) << QStringLiteral("https");
        QTest::newRow("value missing") << QStringList{QStringLiteral("list"), QStringLiteral("--kind")}
                                       << int(ExitUsage) << QStringLiteral("--kind needs a value");
        QTest::newRow("bad kind") << QStringList{QStringLiteral("list"), QStringLiteral("--kind=note")}
                                  << int(ExitUsage) << QStringLiteral("--kind takes");
        QTest::newRow("login without address") << QStringList{QStringLiteral("login")} << int(ExitUsage)
                                               << QStringLiteral("login takes one e-mail address");
        QTest::newRow("profile with a slash")
            << QStringList{QStringLiteral("--profile"), QStringLiteral("../x"), QStringLiteral("status")}
            << int(ExitUsage) << QStringLiteral("--profile");
        QTest::newRow("server without its value")
            << QStringList{u"--server"_s} << int(ExitUsage) << u"--server needs a value"_s;
        QTest::newRow("profile without its value after an option")
            << QStringList{u"--verbose"_s, u"--profile"_s} << int(ExitUsage) << u"--profile needs a value"_s;
        QTest::newRow("help of an unknown command")
            << QStringList{u"help"_s, u"frobnicate"_s} << int(ExitUsage) << u"unknown command frobnicate"_s;
        QTest::newRow("favourite on and off") << QStringList{u"edit"_s, u"bank"_s, u"--favorite"_s, u"--no-favorite"_s}
                                              << int(ExitUsage) << u"exclude each other"_s;
        // Arguments can be read by other processes in the process list, so secrets have no option
        // that takes their value. `--secret FIELD` names the field, and the value is read from the
        // input.
        QTest::newRow("secret on the command line is not an option")
            << QStringList{QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("x"),
                           QStringLiteral("--password"), QStringLiteral("hunter2")}
            << int(ExitUsage) << QStringLiteral("unknown option --password");
    }

    void refusesWrongCommandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        // Nobody is signed in here, and a command that got as far as the session would end with
        // `ExitAuth`. The usage status thus also shows that the command line is checked first.
        QCOMPARE(cli.run(arguments), status);
        QVERIFY2(cli.err.contains(message), qPrintable(cli.err));
        QVERIFY(server.requests().isEmpty());
    }

    void helpDocumentsTheExitStatuses()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        QCOMPARE(cli.run({QStringLiteral("--help")}), int(ExitOk));
        QVERIFY(cli.out.contains(QStringLiteral("Exit status")));
        QVERIFY(cli.out.contains(QStringLiteral("8 no display")));
        QVERIFY(cli.out.contains(QStringLiteral("9 no Secret Service")));
        QVERIFY(cli.out.contains(QStringLiteral("11 the name or id start fits more than one item")));
        QVERIFY(cli.out.contains(QStringLiteral("TAMREL_SERVER")));
        QVERIFY(cli.out.contains(QStringLiteral("TAMREL_CA_FILE")));
        // Kept in a variable because the next run empties `cli.out`. The short option and the
        // `help` command must print exactly the same text.
        const QString help = cli.out;
        QCOMPARE(cli.run({QStringLiteral("-h")}), int(ExitOk));
        QCOMPARE(cli.out, help);
        QCOMPARE(cli.run({QStringLiteral("--version")}), int(ExitOk));
        const QString version = cli.out;
        QCOMPARE(cli.run({u"-V"_s}), int(ExitOk));
        QCOMPARE(cli.out, version);

        QCOMPARE(cli.run({u"help"_s}), int(ExitOk));
        QCOMPARE(cli.out, help);
        QCOMPARE(cli.run({u"help"_s, u"rm"_s}), int(ExitOk));
        QVERIFY2(cli.out.startsWith(u"Usage: tamrel-cli [OPTIONS] rm ITEM [--yes]\n"_s), qPrintable(cli.out));
        QVERIFY(cli.out.contains(u"--yes"_s) && cli.out.contains(u"--password-stdin"_s));
        // Help for one command lists its own options and the general ones; the name of another
        // command in it would mean the full help was printed.
        QVERIFY(!cli.out.contains(u"auto-save"_s));
        QVERIFY(server.requests().isEmpty());
    }

    void signsInWithTotpAndRemembersTheDevice()
    {
        test::ScriptedServer server;
        // The password is the only line of input. The code comes from `--totp`, so the second step
        // must not ask for anything.
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password}};
        server.ok(account().preloginAnswer())
            .fail(401, QStringLiteral("two_factor_required"),
                  {{QStringLiteral("ticket"), QStringLiteral("t-1")},
                   {QStringLiteral("methods"), QJsonArray{QStringLiteral("totp"), QStringLiteral("email")}}})
            .ok(test::sessionAnswer())
            .ok(account().vaultKeyRecord());
        // After a sign-in the vault is loaded just as after an unlock, except that the key record
        // is fetched once here and not twice.
        server.ok(test::autoSaveAnswer()).ok(test::itemsAnswer()).ok(test::sharedAnswer()).ok(test::foldersAnswer());
        QCOMPARE(
            cli.run({QStringLiteral("login"), account().email, QStringLiteral("--totp"), QStringLiteral("123456")}),
            int(ExitOk));
        QCOMPARE(cli.out, QStringLiteral("Signed in as %1.\n").arg(account().email));
        // The device id is saved together with the server that issued it.
        // `signsInToAnotherServerWithoutItsDeviceId` shows why: it must not be sent anywhere else.
        QCOMPARE(cli.profile.deviceId, test::kDeviceId);
        QCOMPARE(cli.profile.deviceOrigin, test::kOrigin);
        QCOMPARE(cli.profile.sessionOrigin, test::kOrigin);
        // Request 0 is the prelogin, 1 the sign-in that was answered with the ticket, and 2 the
        // second step, which carries the code.
        QCOMPARE(test::ScriptedServer::bodyOf(server.requests().at(2)).value(QStringLiteral("code")).toString(),
                 QStringLiteral("123456"));
        QVERIFY(cli.store->session.has_value());
    }

    void reportsEngineErrorsWithTheirClass()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {QStringLiteral("wrong")}};
        cli.signedInTo();
        // The two key records are enough to find out that the password is wrong. Nothing is queued
        // after them because the vault is not asked for in that case.
        server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord());
        QCOMPARE(cli.run({QStringLiteral("list")}), int(ExitAuth));
        QCOMPARE(cli.err, QStringLiteral("wrong_password: Wrong master password.\n"));

        CliRun signedOut{server, std::make_shared<test::DesktopStore>(), {QStringLiteral("x")}};
        // A new store without a session, on the same server. The error has to come from the
        // missing session, since no answers are left for a request.
        QCOMPARE(signedOut.run({QStringLiteral("list")}), int(ExitAuth));
        QVERIFY(signedOut.err.startsWith(QStringLiteral("signed_out: ")));
    }

    void listsFiltersAndShowsItems()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        cli.signedInTo();
        const QString cardId = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
        const QJsonObject card{{QStringLiteral("kind"), QStringLiteral("card")},
                               {QStringLiteral("name"), QStringLiteral("Visa")},
                               {QStringLiteral("number"), QStringLiteral("4111 1111 1111 1111")},
                               {QStringLiteral("cvv"), QStringLiteral("123")},
                               {QStringLiteral("bankName"), QStringLiteral("Rafidain")}};
        const QJsonObject login{{QStringLiteral("name"), QStringLiteral("Bank")},
                                {QStringLiteral("username"), QStringLiteral("amal")},
                                {QStringLiteral("password"), QStringLiteral("s3cret")}};
        const QJsonObject vault = vaultOf({{test::kItemId, login}, {cardId, card}});

        scriptUnlock(server, vault);
        cli.input = {account().password};
        QCOMPARE(cli.run({QStringLiteral("list"), QStringLiteral("--kind"), QStringLiteral("card")}), int(ExitOk));
        // The kind is padded to the width of "login", hence three blanks after "card" and two
        // elsewhere. Of the number only the last four digits are shown.
        QCOMPARE(cli.out, QStringLiteral("%1  card   Visa  (Rafidain)  •••• 1111\n").arg(cardId));

        scriptUnlock(server, vault);
        cli.input = {account().password};
        // "AMA" matches the username "amal" in another letter case, and nothing in the card.
        QCOMPARE(cli.run({QStringLiteral("--json"), QStringLiteral("list"), QStringLiteral("--search"),
                          QStringLiteral("AMA")}),
                 int(ExitOk));
        const QJsonArray listed = QJsonDocument::fromJson(cli.out.toUtf8()).array();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].toObject().value(QStringLiteral("id")).toString(), test::kItemId);

        scriptUnlock(server, vault);
        cli.input = {account().password};
        QCOMPARE(cli.run({QStringLiteral("show"), cardId}), int(ExitOk));
        // The mask has eight dots whatever the length of the value, so it does not give the length
        // away. The number and the cvv must not appear elsewhere in the output either.
        QVERIFY(cli.out.contains(QStringLiteral("number: ••••••••")));
        QVERIFY(!cli.out.contains(QStringLiteral("4111")));
        QVERIFY(!cli.out.contains(QStringLiteral("123")));

        scriptUnlock(server, vault);
        cli.input = {account().password};
        // Asking for a single field counts as asking to see it: the value is printed bare with a
        // newline, without `--reveal`, so that a script can take it.
        QCOMPARE(
            cli.run({QStringLiteral("show"), test::kItemId, QStringLiteral("--field"), QStringLiteral("password")}),
            int(ExitOk));
        QCOMPARE(cli.out, QStringLiteral("s3cret\n"));

        scriptUnlock(server, vault);
        cli.input = {account().password};
        QCOMPARE(cli.run({QStringLiteral("copy"), test::kItemId, QStringLiteral("password")}), int(ExitOk));
        QCOMPARE(cli.copied, QStringList{QStringLiteral("s3cret")});
    }

    void addsAnItemWithSecretsFromStandardInput()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        cli.signedInTo();
        scriptUnlock(server, vault());
        server.ok(QJsonObject{
            {QStringLiteral("item"), account().serverItem(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"),
                                                          {{QStringLiteral("name"), QStringLiteral("Mail")}})}});
        // The first line unlocks, the second is the value for `--secret password`. Its blank
        // inside must survive, while the blanks around the name are cut off.
        cli.input = {account().password, QStringLiteral("p4ss word")};
        QCOMPARE(cli.run({QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("  Mail  "),
                          QStringLiteral("--username"), QStringLiteral("amal"), QStringLiteral("--secret"),
                          QStringLiteral("password")}),
                 int(ExitOk));
        const engine::FetchRequest& put = server.lastRequest();
        QCOMPARE(put.method, QStringLiteral("PUT"));
        // The client makes up the new item's id and prints the one it used in the request. A base
        // version of 0 tells the server that the item is new.
        QCOMPARE(cli.out, put.url.section(u'/', -1) + u'\n');
        const QJsonObject body = test::ScriptedServer::bodyOf(put);
        QCOMPARE(body.value(QStringLiteral("baseVersion")).toInteger(), 0);
        // Only ciphertext leaves the machine.
        QVERIFY(!put.body->contains("p4ss"));
        const QJsonObject stored = sealedItemOf(put);
        QCOMPARE(stored.value(QStringLiteral("name")).toString(), QStringLiteral("Mail"));
        QCOMPARE(stored.value(QStringLiteral("password")).toString(), QStringLiteral("p4ss word"));
    }

    void generatesWithoutAVault()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        QCOMPARE(cli.run({QStringLiteral("generate"), QStringLiteral("--length"), QStringLiteral("32")}), int(ExitOk));
        QCOMPARE(cli.out.trimmed().size(), 32);
        // A blank is hard to pass as a value in a shell, so it has a word of its own, `space`.
        // Splitting at blanks must then give back the six words.
        QCOMPARE(cli.run({QStringLiteral("--json"), QStringLiteral("generate"), QStringLiteral("--passphrase"),
                          QStringLiteral("--words"), QStringLiteral("6"), QStringLiteral("--separator"),
                          QStringLiteral("space")}),
                 int(ExitOk));
        const QJsonObject json = QJsonDocument::fromJson(cli.out.toUtf8()).object();
        QCOMPARE(json.value(QStringLiteral("value")).toString().split(u' ').size(), 6);
        QVERIFY(json.value(QStringLiteral("strength")).toObject().contains(QStringLiteral("level")));
        QCOMPARE(cli.run({QStringLiteral("generate"), QStringLiteral("--passphrase"), QStringLiteral("--separator"),
                          QStringLiteral("+")}),
                 int(ExitUsage));
        QVERIFY(server.requests().isEmpty());
    }

    // --- Repeated options ---

    void keepsRepeatedOptionsInTheOrderGiven_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("secrets");
        QTest::addColumn<QString>("name");
        QTest::newRow("two") << QStringList{u"--secret"_s, u"cvv"_s, u"--secret"_s, u"pin"_s}
                             << QStringList{u"cvv"_s, u"pin"_s} << QString();
        QTest::newRow("three, inline and separate")
            << QStringList{u"--secret=cvv"_s, u"--secret"_s, u"pin"_s, u"--secret=number"_s}
            << QStringList{u"cvv"_s, u"pin"_s, u"number"_s} << QString();
        QTest::newRow("a single-valued option: the last one wins")
            << QStringList{u"--name"_s, u"first"_s, u"--name=second"_s, u"--name"_s, u"third"_s} << QStringList()
            << u"third"_s;
    }

    void keepsRepeatedOptionsInTheOrderGiven()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, secrets);
        QFETCH(QString, name);
        QString error;
        // The list names the options that take a value, without their dashes. `values()` keeps
        // every occurrence in order, and `value()` gives the last.
        const std::optional<CliArguments> parsed = CliArguments::parse(words, {u"secret"_s, u"name"_s}, {}, &error);
        QVERIFY2(parsed, qPrintable(error));
        QCOMPARE(parsed->values(u"secret"_s), secrets);
        QCOMPARE(parsed->value(u"name"_s).value_or(QString()), name);
    }

    void fillsCardSecretsInTheOrderGiven()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        cli.signedInTo();
        scriptUnlock(server, vault());
        server.ok(QJsonObject{
            {u"item"_s, account().serverItem(u"7c9e6679-7425-40de-944b-e07fc1f90ae7"_s, {{u"name"_s, u"Visa"_s}})}});
        // The lines go to the fields in the order of the `--secret` options: 321 to cvv, 9876 to
        // pin, the long one to number. If the options were sorted by name, 9876 would end up as
        // the card number.
        cli.input = {account().password, u"321"_s, u"9876"_s, u"4111111111111111"_s};
        QCOMPARE(cli.run({u"add"_s, u"--kind"_s, u"card"_s, u"--name"_s, u"Visa"_s, u"--secret"_s, u"cvv"_s,
                          u"--secret"_s, u"pin"_s, u"--secret"_s, u"number"_s}),
                 int(ExitOk));
        const QJsonObject stored = sealedItemOf(server.lastRequest());
        QCOMPARE(stored.value(u"cvv"_s).toString(), u"321"_s);
        QCOMPARE(stored.value(u"pin"_s).toString(), u"9876"_s);
        // Blanks are removed before comparing, so the test does not depend on whether the number
        // is saved in groups of four.
        QCOMPARE(stored.value(u"number"_s).toString().remove(u' '), u"4111111111111111"_s);
    }

    // --- The server a session belongs to ---

    void normalizesTheServerOrigin_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("origin"); // empty: refused
        QTest::newRow("already normal") << u"https://vault.example"_s << u"https://vault.example"_s;
        QTest::newRow("trailing slash") << u"https://vault.example/"_s << u"https://vault.example"_s;
        QTest::newRow("letter case") << u"HTTPS://Vault.EXAMPLE"_s << u"https://vault.example"_s;
        QTest::newRow("default port") << u"https://vault.example:443/"_s << u"https://vault.example"_s;
        QTest::newRow("other port kept") << u"https://127.0.0.1:8443"_s << u"https://127.0.0.1:8443"_s;
        QTest::newRow("IPv6") << u"https://[::1]:8443/"_s << u"https://[::1]:8443"_s;
        // Expected in its ASCII form, so that both spellings of an international host count as the
        // same server.
        QTest::newRow("international host") << u"https://Bücher.example"_s << u"https://xn--bcher-kva.example"_s;
        QTest::newRow("plain http") << u"http://vault.example"_s << QString();
        QTest::newRow("a path") << u"https://vault.example/api"_s << QString();
        QTest::newRow("a query") << u"https://vault.example/?a=1"_s << QString();
        QTest::newRow("a fragment") << u"https://vault.example#x"_s << QString();
        QTest::newRow("a user name") << u"https://me@vault.example"_s << QString();
        QTest::newRow("no host") << u"https://"_s << QString();
        QTest::newRow("not a URL") << u"vault.example"_s << QString();
    }

    void normalizesTheServerOrigin()
    {
        QFETCH(QString, given);
        QFETCH(QString, origin);
        // A refusal comes back as no value at all, which `value_or` maps to the empty string of
        // the table.
        QCOMPARE(normalizeServerOrigin(given).value_or(QString()), origin);
    }

    void neverTakesASessionToAnotherServer_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("recorded");
        const QString other = u"https://127.0.0.1:9443"_s;
        // The list mixes commands that read, change and delete with those that handle the session
        // itself. `logout` belongs here too: it would send the token to a server that never issued
        // it.
        for (const QStringList& command :
             {QStringList{u"list"_s}, QStringList{u"show"_s, test::kItemId}, QStringList{u"rm"_s, test::kItemId},
              QStringList{u"add"_s, u"--name"_s, u"x"_s}, QStringList{u"sections"_s}, QStringList{u"logout"_s},
              QStringList{u"status"_s}, QStringList{u"pin"_s, u"disable"_s}, QStringList{u"pin"_s, u"setup"_s}}) {
            QTest::addRow("%s, another server", qPrintable(command.first() + u' ' + command.value(1)))
                << command << other;
        }
        QTest::newRow("a session whose server is not known") << QStringList{u"list"_s} << QString();
    }

    void neverTakesASessionToAnotherServer()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, recorded);
        test::ScriptedServer server;
        // Password and PIN are ready in the input, so a command that wrongly went on would not
        // stop merely for want of an answer.
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password, u"1234"_s}};
        cli.signedInTo(recorded);
        QCOMPARE(cli.run(command), int(ExitAuth));
        if (recorded.isEmpty())
            QVERIFY2(cli.err.startsWith(u"signed_out: the server of the stored session is not known"_s),
                     qPrintable(cli.err));
        else
            QCOMPARE(cli.err, u"signed_out: signed in to %1; sign in to this server first\n"_s.arg(recorded));
        QVERIFY(server.requests().isEmpty());
        // Refusing leaves the session in place. It is still good at its own server, and `logout`
        // aimed at another one must not throw it away.
        QVERIFY(cli.store->session.has_value());
    }

    void takesTheSessionToItsServerInAnyOfItsSpellings_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("trailing slash") << test::kOrigin + u'/';
        QTest::newRow("letter case") << test::kOrigin.toUpper();
        // Works as long as `test::kOrigin` has no port of its own; with one, the result would be
        // no valid origin.
        QTest::newRow("default port") << test::kOrigin + u":443"_s;
    }

    void takesTheSessionToItsServerInAnyOfItsSpellings()
    {
        QFETCH(QString, server);
        test::ScriptedServer scripted;
        CliRun cli{scripted, std::make_shared<test::DesktopStore>(), {account().password}};
        cli.signedInTo();
        scriptUnlock(scripted, vault());
        QCOMPARE(cli.run({u"--server"_s, server, u"list"_s}), int(ExitOk));
        // The engine must receive the normalised origin and not the spelling typed, since the
        // recorded origin is compared with it.
        QCOMPARE(cli.engineSettings.last().server, test::kOrigin);
    }

    void signsInToAnotherServerWithoutItsDeviceId()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password}};
        cli.signedInTo(u"https://127.0.0.1:9443"_s);
        // The arguments make this token differ from the one the new session gets. With the same
        // token the header check below would fail on the new session's own requests.
        const QString otherToken = test::sessionToken(u'd', u'B');
        cli.store->session->token = otherToken;
        cli.profile.deviceId = u"11111111-2222-4333-8444-555555555555"_s;
        cli.profile.deviceOrigin = u"https://127.0.0.1:9443"_s;
        server.ok(account().preloginAnswer()).ok(test::sessionAnswer()).ok(account().vaultKeyRecord());
        server.ok(test::autoSaveAnswer()).ok(test::itemsAnswer()).ok(test::sharedAnswer()).ok(test::foldersAnswer());
        QCOMPARE(cli.run({u"login"_s, account().email}), int(ExitOk));
        // The old session was another server's: it was dropped here and its token went nowhere.
        for (const engine::FetchRequest& request : server.requests()) {
            for (const auto& [name, value] : request.headers)
                QVERIFY(!value.contains(otherToken.toUtf8()));
        }
        // Request 1 is the sign-in. The profile still held a device id at that moment, but one
        // issued by the other server, so it has to be left out. The new server's id then replaces
        // it.
        QVERIFY(!test::ScriptedServer::bodyOf(server.requests().at(1)).contains(u"deviceId"_s));
        QCOMPARE(cli.profile.sessionOrigin, test::kOrigin);
        QCOMPARE(cli.profile.deviceOrigin, test::kOrigin);
        QCOMPARE(cli.profile.deviceId, test::kDeviceId);
    }

    // --- Text from others on the terminal ---

    void escapesControlCharactersForTheTerminal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("multiline");
        QTest::addColumn<QString>("shown");
        QTest::newRow("escape sequence") << u"a\x1b[2Jb"_s << false << u"a\\x1b[2Jb"_s;
        QTest::newRow("window title") << u"\x1b]0;owned\x07"_s << false << u"\\x1b]0;owned\\x07"_s;
        // A newline counts as a control character in a single-line field. Printed as it is, it
        // would let a name add a line to the output that looks like one of the client's own.
        QTest::newRow("forged line") << u"Bank\nid: fake"_s << false << u"Bank\\x0aid: fake"_s;
        QTest::newRow("carriage return") << u"ok\rgone"_s << false << u"ok\\x0dgone"_s;
        // The literal carries its length, so the NUL in the middle does not end it, and the `b`
        // and DEL after it are tested too.
        QTest::newRow("nul and DEL") << QString(u"a\0b\x7f"_s) << false << u"a\\x00b\\x7f"_s;
        // U+009B alone means the same to some terminals as ESC followed by `[`, so escaping the
        // range below 0x20 is not enough.
        QTest::newRow("C1 control (CSI)") << u"x\u009b31m"_s << false << u"x\\x9b31m"_s;
        QTest::newRow("tab in a name") << u"a\tb"_s << false << u"a\\x09b"_s;
        // Multiline text keeps its tabs but no raw newlines. The caller has to split notes into
        // lines first if it wants them printed as lines.
        QTest::newRow("tab in notes") << u"a\tb\nc"_s << true << u"a\tb\\x0ac"_s;
        // Direction marks are invisible too, but right-to-left text needs them to be displayed
        // properly, so they pass unchanged.
        QTest::newRow("right-to-left text with marks") << u"\u202Bمصرف\u202C \u200Fالرافدين\u2067x\u2069"_s << false
                                                       << u"\u202Bمصرف\u202C \u200Fالرافدين\u2067x\u2069"_s;
        QTest::newRow("beyond the BMP") << u"key \U0001F511"_s << false << u"key \U0001F511"_s;
    }

    void escapesControlCharactersForTheTerminal()
    {
        QFETCH(QString, text);
        QFETCH(bool, multiline);
        QFETCH(QString, shown);
        QCOMPARE(terminalSafe(text, multiline ? TerminalText::Multiline : TerminalText::Line), shown);
    }

    void printsHostileNamesEscapedAndJsonExactly()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        cli.signedInTo();
        const QString name = u"Mail\x1b]0;pwned\x07\x1b[2J"_s;
        const QString username = u"amal\nid: forged"_s;
        const QJsonObject vault =
            vaultOf({{test::kItemId, {{u"name"_s, name}, {u"username"_s, username}, {u"notes"_s, u"a\tb\x1b"_s}}}});
        // One complete run with its own unlock answers and password. On failure it returns the
        // status and the error text in place of the output, so the comparison that fails shows the
        // cause.
        const auto runLine = [&](const QStringList& arguments) {
            scriptUnlock(server, vault);
            cli.input = {account().password};
            const int status = cli.run(arguments);
            return status == ExitOk ? cli.out : u"status %1: %2"_s.arg(status).arg(cli.err);
        };
        QCOMPARE(runLine({u"list"_s}),
                 u"%1  login  Mail\\x1b]0;pwned\\x07\\x1b[2J  (amal\\x0aid: forged)\n"_s.arg(test::kItemId));
        const QString shown = runLine({u"show"_s, test::kItemId});
        QVERIFY2(shown.contains(u"\nusername: amal\\x0aid: forged\n"_s), qPrintable(shown));
        QVERIFY2(shown.contains(u"\nnotes: a\tb\\x1b\n"_s), qPrintable(shown));
        QCOMPARE(runLine({u"show"_s, test::kItemId, u"--field"_s, u"name"_s}), u"Mail\\x1b]0;pwned\\x07\\x1b[2J\n"_s);
        for (const QString& character : {u"\x1b"_s, u"\x07"_s})
            QVERIFY(!shown.contains(character));

        // JSON has escapes of its own for control characters, so the terminal's escaping must not
        // be added: after parsing, a script gets the name exactly as it is stored.
        const QJsonArray listed = QJsonDocument::fromJson(runLine({u"--json"_s, u"list"_s}).toUtf8()).array();
        QCOMPARE(listed.at(0).toObject().value(u"name"_s).toString(), name);
        const QJsonObject field =
            QJsonDocument::fromJson(
                runLine({u"--json"_s, u"show"_s, test::kItemId, u"--field"_s, u"username"_s}).toUtf8())
                .object();
        QCOMPARE(field.value(u"username"_s).toString(), username);
    }

    // --- Input that is not UTF-8 ---

    void refusesInvalidUtf8FromTheUser_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<QList<QByteArray>>("input");
        QTest::addColumn<QString>("message");
        // In UTF-8 the byte e9 opens a sequence of three bytes, and here the other two are
        // missing.
        const QByteArray invalid("caf\xe9"); // Latin-1, not UTF-8
        // The three bytes follow the UTF-8 pattern but encode U+D800, half of a surrogate pair,
        // which UTF-8 does not allow.
        const QByteArray surrogate("\xed\xa0\x80");
        // Two bytes for a slash, which fits in one. A lenient decoder would accept this longer
        // form.
        const QByteArray overlong("\xc0\xaf");
        const QByteArray password = account().password.toUtf8();
        // Arguments are counted from 1 and without the program's name: `list` is 1, `--search` 2
        // and the bad value 3.
        QTest::newRow("argument") << QList<QByteArray>{"list", "--search", invalid} << QList<QByteArray>{password}
                                  << u"argument 3 is not valid UTF-8"_s;
        QTest::newRow("argument, overlong") << QList<QByteArray>{"add", "--name", overlong}
                                            << QList<QByteArray>{password} << u"argument 3 is not valid UTF-8"_s;
        QTest::newRow("master password") << QList<QByteArray>{"list"} << QList<QByteArray>{password + invalid}
                                         << u"the master password is not valid UTF-8"_s;
        QTest::newRow("master password at login")
            << QList<QByteArray>{"login", account().email.toUtf8()} << QList<QByteArray>{surrogate}
            << u"the master password is not valid UTF-8"_s;
        QTest::newRow("secret field") << QList<QByteArray>{"add", "--name", "x", "--secret", "password"}
                                      << QList<QByteArray>{password, invalid} << u"value of password is not valid"_s;
        QTest::newRow("PIN") << QList<QByteArray>{"--pin", "list"} << QList<QByteArray>{"12\xff"}
                             << u"the PIN is not valid UTF-8"_s;
        // Two methods are offered, so the command asks which one to use. This visible answer has
        // to pass the same check as the hidden ones.
        QTest::newRow("second-step answer")
            << QList<QByteArray>{"login", account().email.toUtf8()} << QList<QByteArray>{password, "totp\xff"}
            << u"the answer is not valid UTF-8"_s;
        // A line over the cap arrives as its first cap + 1 bytes (TypedInput); it is refused, not cut short.
        const QByteArray overCap(qsizetype(plain::kMaxTypedLineBytes) + 1, 'a');
        QTest::newRow("master password over the cap") << QList<QByteArray>{"list"} << QList<QByteArray>{overCap}
                                                      << u"the master password is longer than 65536 bytes"_s;
        QTest::newRow("second-step answer over the cap")
            << QList<QByteArray>{"login", account().email.toUtf8()} << QList<QByteArray>{password, overCap}
            << u"the answer is longer than 65536 bytes"_s;
    }

    void refusesInvalidUtf8FromTheUser()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(QList<QByteArray>, input);
        QFETCH(QString, message);
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        cli.signedInTo();
        cli.rawInput = input;
        // Used by the rows that sign in. The other rows are refused earlier and leave these
        // answers in the queue.
        server.ok(account().preloginAnswer())
            .fail(401, u"two_factor_required"_s,
                  {{u"ticket"_s, u"t-1"_s}, {u"methods"_s, QJsonArray{u"totp"_s, u"email"_s}}});
        QCOMPARE(cli.run(arguments), int(ExitUsage));
        QVERIFY2(cli.err.contains(message), qPrintable(cli.err));
        // Refused before anything typed was sent: at most the sign-in that came before the second step.
        for (const engine::FetchRequest& request : server.requests())
            QVERIFY(request.url.endsWith(u"/prelogin"_s) || request.url.endsWith(u"/login"_s));
    }

    // --- The master password in memory ---

    void forgetsTheMasterPasswordBeforeTheSecondStep_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("ASCII") << u"ascii"_s;
        // Changed by NFKC normalisation, which makes further copies on the way to the derivation.
        QTest::newRow("compatibility characters") << u"nfkc"_s;
    }

    void forgetsTheMasterPasswordBeforeTheSecondStep()
    {
#if defined(__SANITIZE_ADDRESS__)
        // Under the address sanitizer the mapped memory (shadow, quarantine) is many times larger and a scan
        // of all of it outlasts the test's time limit; the plain build runs this scan.
        QSKIP("scanning the whole process memory is too slow under the address sanitizer");
#endif
        QFETCH(QString, shape);
        // The password exists only masked in the test and in the one buffer handed to the command line, so
        // any copy found in memory is one the client made.
        const MaskedSecret secret(shape == u"nfkc"_s);
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        // Each prompt gets a freshly unmasked buffer, and ownership goes to the command with it.
        // The plain password never passes through the `input` list, whose strings would be found
        // by the scan.
        cli.secretSource = [&secret] {
            return std::optional<crypto::SecretBytes>(secret.reveal());
        };
        // Two methods make the command put a visible question after the password has done its
        // work, and that question is the moment at which memory is searched.
        server.ok(account().preloginAnswer())
            .fail(401, u"two_factor_required"_s,
                  {{u"ticket"_s, u"t-1"_s}, {u"methods"_s, QJsonArray{u"totp"_s, u"email"_s}}});
        // Optional, so that "never scanned" cannot pass for "scanned and found nothing".
        std::optional<MemoryFinding> found;
        cli.onQuestion = [&](const QString&) {
            found = secret.findInMemory();
        };
        // No lines are queued, so the question meets the end of the input and the command stops
        // with its advice on the options. The test checks that text and not the status.
        cli.run({u"login"_s, account().email});
        QVERIFY(cli.err.contains(u"answer it with --totp CODE, --email-code"_s));
        QVERIFY2(found.has_value(), "the second-step prompt was never reached");
        QVERIFY2(!found->utf8, "a UTF-8 copy of the master password is still in memory");
        QVERIFY2(!found->utf16, "a UTF-16 copy of the master password is still in memory");
    }

    // --- No Secret Service ---

    void saysSoWithoutASecureStore_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("login") << QStringList{u"login"_s, account().email};
        QTest::newRow("logout") << QStringList{u"logout"_s};
        QTest::newRow("status") << QStringList{u"status"_s};
        QTest::newRow("list") << QStringList{u"list"_s};
        QTest::newRow("pin setup") << QStringList{u"pin"_s, u"setup"_s};
        QTest::newRow("pin unlock") << QStringList{u"--pin"_s, u"list"_s};
        QTest::newRow("pin disable") << QStringList{u"pin"_s, u"disable"_s};
    }

    void saysSoWithoutASecureStore()
    {
        QFETCH(QStringList, command);
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password, u"1234"_s}};
        cli.storeProblem = u"no D-Bus session bus"_s;
        // The list holds commands that need a session, one that makes a session and some about the
        // PIN. The missing store is reported before an engine is made, so they all fail in the
        // same way and with the same text.
        QCOMPARE(cli.run(command), int(ExitNoSecureStore));
        QCOMPARE(cli.err, u"no_secret_service: no D-Bus session bus\n"_s);
        QVERIFY(cli.engineSettings.isEmpty());
        QVERIFY(server.requests().isEmpty());
        // The generator needs no store.
        QCOMPARE(cli.run({u"generate"_s}), int(ExitOk));
    }

    // --- --ca-file ---

    void refusesAnUnusableCaFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << u"missing"_s << u"No such file"_s;
        QTest::newRow("a directory") << u"directory"_s << u"not a regular file"_s;
        QTest::newRow("a FIFO") << u"fifo"_s << u"not a regular file"_s;
        QTest::newRow("/dev/zero") << u"zero"_s << u"not a regular file"_s;
        QTest::newRow("empty") << u"empty"_s << u"holds no PEM certificate"_s;
        QTest::newRow("not PEM") << u"text"_s << u"holds no PEM certificate"_s;
        QTest::newRow("PEM armour around garbage") << u"garbage"_s << u"holds no PEM certificate"_s;
        QTest::newRow("a private key only") << u"key"_s << u"holds no PEM certificate"_s;
        QTest::newRow("over 1 MiB") << u"large"_s << u"larger than 1 MiB"_s;
    }

    void refusesAnUnusableCaFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = caFileOf(kind, dir);
        // Empty means that the file could not be made, for example without `openssl`. The path of
        // the kind "missing" is not empty, so that case goes on.
        QVERIFY(!path.isEmpty());
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        QCOMPARE(cli.run({u"--ca-file"_s, path, u"status"_s}), int(ExitUsage));
        QVERIFY2(cli.err.startsWith(u"usage: --ca-file %1: %2"_s.arg(path, reason)), qPrintable(cli.err));
        // The file is checked while the settings are being read. No engine may be made with a CA
        // file that was refused, or it would run without the trust the user asked for.
        QVERIFY(cli.engineSettings.isEmpty());
    }

    void takesTheCertificatesOfAGoodCaFile()
    {
        QTemporaryDir dir;
        const QString path = caFileOf(u"good"_s, dir);
        QVERIFY(!path.isEmpty());
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        // `status` works without a session and without a password, so the CA file is all this run
        // depends on.
        QCOMPARE(cli.run({u"--ca-file"_s, path, u"status"_s}), int(ExitOk));
        QFile pem(path);
        QVERIFY(pem.open(QIODevice::ReadOnly));
        QCOMPARE(cli.engineSettings.last().caPem, pem.readAll());
    }

    // --- Naming an item ---

    void namesItemsByIdIdStartOrName_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QStringList>("candidates");
        const QString bank = u"0f8fad5b-d9cb-469f-a165-70867728950e"_s;
        const QString mail = u"0f8f1111-2222-4333-8444-555566667777"_s;
        const QString card = u"7c9e6679-7425-40de-944b-e07fc1f90ae7"_s;
        const QString odd = u"9a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d"_s;
        QTest::newRow("full id, other case") << bank.toUpper() << bank << QStringList();
        QTest::newRow("unique id start") << u"7c9e6"_s << card << QStringList();
        // Both ids start with 0f8f. An ambiguous name gives no id at all, just the candidates.
        QTest::newRow("id start of two") << u"0f8f"_s << QString() << QStringList{bank, mail};
        // Two ids start like this, yet there are no candidates either: a start of under four
        // characters is not treated as an id.
        QTest::newRow("id start under 4 characters") << u"0f8"_s << QString() << QStringList();
        QTest::newRow("name, other case") << u"MAIL"_s << mail << QStringList();
        QTest::newRow("name of two") << u"bank"_s << QString() << QStringList{bank, card};
        // The text is the start of one item's id and the full name of another. Neither reading
        // wins, so both are offered. They are not in the order of their ids, since 7c9e would then
        // come before 9a1b.
        QTest::newRow("id start and another's name") << u"7C9E"_s << QString() << QStringList{odd, card};
        QTest::newRow("part of a name") << u"Mai"_s << QString() << QStringList();
        QTest::newRow("nothing") << u"Nope"_s << QString() << QStringList();
    }

    void namesItemsByIdIdStartOrName()
    {
        QFETCH(QString, wanted);
        QFETCH(QString, named);
        QFETCH(QStringList, candidates);
        const auto item = [](const char* id, const char* name) {
            engine::ItemSummary summary;
            summary.id = QString::fromLatin1(id);
            summary.name = QString::fromLatin1(name);
            return summary;
        };
        const QList<engine::ItemSummary> items{
            item("0f8fad5b-d9cb-469f-a165-70867728950e", "Bank"), item("0f8f1111-2222-4333-8444-555566667777", "Mail"),
            item("7c9e6679-7425-40de-944b-e07fc1f90ae7", "BANK"), item("9a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d", "7c9e")};
        // The vault's order must not show in the result, so the same candidates are expected in
        // the same order from the reversed list.
        for (const bool reversed : {false, true}) {
            QList<engine::ItemSummary> given = items;
            if (reversed)
                std::reverse(given.begin(), given.end());
            const ItemMatch match = matchItem(given, wanted);
            QCOMPARE(match.id.value_or(QString()), named);
            QStringList found;
            for (const engine::ItemSummary& candidate : match.candidates)
                found.append(candidate.id);
            QCOMPARE(found, candidates);
        }
    }

    void listsTheCandidatesOfAnAmbiguousName()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        cli.signedInTo();
        const QString other = u"7c9e6679-7425-40de-944b-e07fc1f90ae7"_s;
        const QJsonObject twoBanks =
            vaultOf({{test::kItemId, {{u"name"_s, u"Bank"_s}, {u"username"_s, u"amal"_s}}},
                     {other, {{u"kind"_s, u"card"_s}, {u"name"_s, u"bank"_s}, {u"bankName"_s, u"Rafidain"_s}}}});

        scriptUnlock(server, twoBanks);
        cli.input = {account().password};
        QCOMPARE(cli.run({u"show"_s, u"BANK"_s}), int(ExitAmbiguous));
        QVERIFY2(cli.err.startsWith(u"ambiguous: "_s), qPrintable(cli.err));
        QVERIFY(cli.err.contains(u"  %1  login  Bank  (amal)\n"_s.arg(test::kItemId)));
        QVERIFY(cli.err.contains(u"  %1  card   bank  (Rafidain)\n"_s.arg(other)));
        QVERIFY(cli.out.isEmpty());

        scriptUnlock(server, twoBanks);
        cli.input = {account().password};
        // A change on an ambiguous name must stop before anything is sent. With `--json` the
        // candidates come as objects on standard output, so a script can pick an id and try again.
        QCOMPARE(cli.run({u"--json"_s, u"rm"_s, u"bank"_s}), int(ExitAmbiguous));
        const QJsonObject error = QJsonDocument::fromJson(cli.out.toUtf8()).object().value(u"error"_s).toObject();
        QCOMPARE(error.value(u"key"_s).toString(), u"ambiguous"_s);
        const QJsonArray candidates = error.value(u"candidates"_s).toArray();
        QCOMPARE(candidates.size(), 2);
        QCOMPARE(
            candidates[1].toObject(),
            (QJsonObject{
                {u"id"_s, other}, {u"kind"_s, u"card"_s}, {u"name"_s, u"bank"_s}, {u"subtitle"_s, u"Rafidain"_s}}));
        QVERIFY(std::none_of(server.requests().begin(), server.requests().end(),
                             [](const engine::FetchRequest& request) { return request.method == u"DELETE"_s; }));

        scriptUnlock(server, twoBanks);
        cli.input = {account().password};
        QCOMPARE(cli.run({u"copy"_s, u"Bnak"_s, u"username"_s}), int(ExitNotFound));
        QCOMPARE(cli.err, u"not_found: No item has the id, id start or name \"Bnak\".\n"_s);
        QVERIFY(cli.copied.isEmpty());
    }

    // --- Input checked before any request ---

    void checksInputBeforeAnyRequest_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QString>("message");
        const QString password = account().password;
        const QStringList card{u"add"_s, u"--kind"_s, u"card"_s, u"--name"_s, u"Visa"_s};
        QTest::newRow("importance") << QStringList{u"add"_s, u"--name"_s, u"x"_s, u"--importance"_s, u"urgent"_s}
                                    << QStringList{password}
                                    << u"--importance takes normal, important, very_important, sensitive"_s;
        QTest::newRow("PIN of 3 digits") << card + QStringList{u"--secret"_s, u"pin"_s}
                                         << QStringList{password, u"123"_s} << u"the pin is exactly 4 digits"_s;
        QTest::newRow("PIN with a letter") << card + QStringList{u"--secret"_s, u"pin"_s}
                                           << QStringList{password, u"12a4"_s} << u"the pin is exactly 4 digits"_s;
        QTest::newRow("new PIN of 5 digits")
            << QStringList{u"pin"_s, u"setup"_s} << QStringList{password, u"12345"_s} << u"exactly 4 digits"_s;
        QTest::newRow("unreadable one-time code secret")
            << QStringList{u"add"_s, u"--name"_s, u"x"_s, u"--secret"_s, u"totpSecret"_s}
            << QStringList{password, u"not base32!"_s} << u"totpSecret takes a Base32 secret"_s;
        // An empty line, not an empty input: the queue holds one string of no characters, so the
        // command does receive an answer and has to refuse it.
        QTest::newRow("empty master password line")
            << QStringList{u"list"_s} << QStringList{QString()} << u"the master password is empty"_s;
        QTest::newRow("empty secret line") << QStringList{u"add"_s, u"--name"_s, u"x"_s, u"--secret"_s, u"password"_s}
                                           << QStringList{password, QString()} << u"the value of password is empty"_s;
        QTest::newRow("length under the range") << QStringList{u"generate"_s, u"--length"_s, u"7"_s} << QStringList()
                                                << u"--length takes a whole number from 8 to 64"_s;
        QTest::newRow("length over the range")
            << QStringList{u"generate"_s, u"--length"_s, u"65"_s} << QStringList() << u"from 8 to 64"_s;
        // The value ends in the letter O, not in a zero. It must not be read as the number 2.
        QTest::newRow("length not a number")
            << QStringList{u"generate"_s, u"--length=2O"_s} << QStringList() << u"from 8 to 64"_s;
        QTest::newRow("words under the range") << QStringList{u"generate"_s, u"--passphrase"_s, u"--words"_s, u"3"_s}
                                               << QStringList() << u"--words takes a whole number from 4 to 8"_s;
        QTest::newRow("words over the range")
            << QStringList{u"generate"_s, u"--passphrase"_s, u"--words"_s, u"9"_s} << QStringList() << u"from 4 to 8"_s;
        QTest::newRow("every character class off")
            << QStringList{u"generate"_s, u"--no-upper"_s, u"--no-lower"_s, u"--no-digits"_s, u"--no-symbols"_s}
            << QStringList() << u"at least one character class stays on"_s;
        QTest::newRow("auto-save switch")
            << QStringList{u"auto-save"_s, u"--logins"_s, u"yes"_s} << QStringList() << u"--logins takes on or off"_s;
    }

    void checksInputBeforeAnyRequest()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, input);
        QFETCH(QString, message);
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>(), input};
        cli.signedInTo();
        // The status is that of a wrong command line, but the key is `invalid_input` and not
        // `usage`: the words were understood and a value was not acceptable. No answers are
        // queued, so the check has to happen before the unlock.
        QCOMPARE(cli.run(arguments), int(ExitUsage));
        QVERIFY2(cli.err.startsWith(u"invalid_input: "_s) && cli.err.contains(message), qPrintable(cli.err));
        QVERIFY(server.requests().isEmpty());
    }

    void writesNothingWhenAnEditChangesNothing()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        cli.signedInTo();
        // The record has all its fields, so setting the name it already has leaves nothing that
        // differs. Then the last request is still one of the GETs of the unlock.
        scriptUnlock(server, fullBank());
        cli.input = {account().password};
        QCOMPARE(cli.run({u"edit"_s, u"bank"_s, u"--name"_s, u"Bank"_s}), int(ExitOk));
        QCOMPARE(cli.out, u"Nothing changed.\n"_s);
        QCOMPARE(server.lastRequest().method, u"GET"_s);

        scriptUnlock(server, fullBank());
        server.ok(QJsonObject{{u"item"_s, account().serverItem(test::kItemId, {{u"name"_s, u"Bank 2"_s}})}});
        cli.input = {account().password};
        const int edited = cli.run({u"edit"_s, u"bank"_s, u"--name"_s, u"Bank 2"_s});
        QVERIFY2(edited == ExitOk, qPrintable(cli.err));
        QCOMPARE(server.lastRequest().method, u"PUT"_s);
        QCOMPARE(sealedItemOf(server.lastRequest()).value(u"name"_s).toString(), u"Bank 2"_s);
    }

    void removesAndRenamesSectionsByName()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        cli.signedInTo();
        const crypto::Section home{u"3f2504e0-4f89-41d3-9a0c-0305e82c3301"_s, u"Home"_s};
        const crypto::Section work{u"9b2d8a41-7c3e-4f5a-8b6d-1e2f3a4b5c6d"_s, u"Work"_s};
        // The account's sections form one sealed list with a version, not one record each, so any
        // change writes the whole list again.
        const auto record = [](const crypto::SectionList& sections, qint64 version) {
            const crypto::EncryptedEnvelope sealed = crypto::folders::seal(account().provisioned.vaultKey, sections);
            return test::foldersAnswer(QJsonObject{{u"ciphertext"_s, crypto::bytesToBase64(sealed.ciphertext)},
                                                   {u"iv"_s, crypto::bytesToBase64(sealed.iv)},
                                                   {u"tag"_s, crypto::bytesToBase64(sealed.tag)},
                                                   {u"version"_s, version}});
        };
        // Opens the list a request carried. If it cannot be opened or is not a valid list, the
        // result is empty, and the comparison with the expected sections fails.
        const auto sent = [](const engine::FetchRequest& put) {
            const QJsonObject body = test::ScriptedServer::bodyOf(put);
            const crypto::EncryptedEnvelope envelope{crypto::base64ToBytes(body.value(u"iv"_s).toString()),
                                                     crypto::base64ToBytes(body.value(u"ciphertext"_s).toString()),
                                                     crypto::base64ToBytes(body.value(u"tag"_s).toString())};
            return crypto::validateSectionList(
                       crypto::folders::open(account().provisioned.vaultKey, envelope).value_or(QJsonValue()))
                .value_or(crypto::SectionList());
        };
        // Does the work of `scriptUnlock` but answers with the two sections at version 3, and sets
        // the password too. It is needed before every run.
        const auto unlock = [&] {
            server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord()).ok(test::autoSaveAnswer());
            server.ok(test::itemsAnswer()).ok(test::sharedAnswer()).ok(record({home, work}, 3));
            cli.input = {account().password};
        };

        unlock();
        // After the unlock the command reads the list once more and then writes it, so two answers
        // follow: the current list at version 3 and the saved one at version 4.
        server.ok(record({home, work}, 3)).ok(record({home}, 4));
        QCOMPARE(cli.run({u"sections"_s, u"rm"_s, u"WORK"_s}), int(ExitOk));
        QCOMPARE(server.lastRequest().method, u"PUT"_s);
        QCOMPARE(sent(server.lastRequest()), crypto::SectionList({home}));

        unlock();
        // A renamed section keeps its id. Items refer to the section by that id, so a new one
        // would leave them without their section.
        const crypto::Section house{home.id, u"House"_s};
        server.ok(record({home, work}, 3)).ok(record({house, work}, 4));
        QCOMPARE(cli.run({u"sections"_s, u"rename"_s, u"home"_s, u"House"_s}), int(ExitOk));
        QCOMPARE(sent(server.lastRequest()), crypto::SectionList({house, work}));

        unlock();
        QCOMPARE(cli.run({u"sections"_s, u"rm"_s, u"Garden"_s}), int(ExitNotFound));
        QCOMPARE(server.lastRequest().method, u"GET"_s);
    }

    // A change that left in full and got no answer may have been made; only the transport can tell.
    void saysWhenAChangeMayHaveBeenMade_data()
    {
        QTest::addColumn<bool>("sentInFull");
        QTest::addColumn<QString>("message");
        QTest::newRow("sent, no answer") << true << u"it may have been saved. Check (with list or show)"_s;
        QTest::newRow("never left") << false << u"Couldn't reach the server"_s;
    }
    void saysWhenAChangeMayHaveBeenMade()
    {
        QFETCH(bool, sentInFull);
        QFETCH(QString, message);
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        cli.signedInTo();
        scriptUnlock(server);
        // The connection drops at the request after the unlock, which is the PUT of the new item.
        server.dropConnection();
        cli.input = {account().password};
        // The scripted server cannot know whether the request had left in full, so the test states
        // it in the transport's place. The status is the same for both rows; the message alone
        // tells the user whether to check before trying again.
        cli.changeOutcomeUnknown = sentInFull;
        const int status = cli.run({u"add"_s, u"--name"_s, u"x"_s});
        QVERIFY2(status == int(ExitNetwork), qPrintable(cli.err));
        QVERIFY2(cli.err.contains(message), qPrintable(cli.err));
    }

    // --- JSON ---

    void reportsFailuresAsJsonWithTheSameStatus_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("unlocks");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        QTest::newRow("command line") << QStringList{u"frobnicate"_s} << QString() << false << u"usage"_s
                                      << int(ExitUsage);
        QTest::newRow("input") << QStringList{u"generate"_s, u"--length"_s, u"3"_s} << QString() << false
                               << u"invalid_input"_s << int(ExitUsage);
        QTest::newRow("wrong password") << QStringList{u"list"_s} << u"wrong"_s << false << u"wrong_password"_s
                                        << int(ExitAuth);
        QTest::newRow("no such item") << QStringList{u"show"_s, u"Nope"_s} << account().password << true
                                      << u"not_found"_s << int(ExitNotFound);
        // The item exists but has no address, and that gives the same status as an item that does
        // not exist. A script tells the two apart by the key.
        QTest::newRow("nothing to copy") << QStringList{u"copy"_s, u"Bank"_s, u"url"_s} << account().password << true
                                         << u"empty_field"_s << int(ExitNotFound);
    }

    void reportsFailuresAsJsonWithTheSameStatus()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, password);
        QFETCH(bool, unlocks);
        QFETCH(QString, key);
        QFETCH(int, status);
        // The same failure once as text and once as JSON, each with a new server. Text goes to the
        // error output; JSON goes to standard output and leaves the error output empty, so a
        // script reads success and failure from one place.
        for (const bool json : {false, true}) {
            test::ScriptedServer server;
            CliRun cli{server, std::make_shared<test::DesktopStore>(), {password}};
            cli.signedInTo();
            if (unlocks)
                scriptUnlock(server, vault());
            else
                server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord());
            QCOMPARE(cli.run(json ? QStringList{u"--json"_s} + arguments : arguments), status);
            if (!json) {
                QVERIFY2(cli.err.startsWith(key + u": "_s), qPrintable(cli.err));
                continue;
            }
            QVERIFY2(cli.err.isEmpty(), qPrintable(cli.err));
            QJsonParseError parsing;
            const QJsonObject answer = QJsonDocument::fromJson(cli.out.toUtf8(), &parsing).object();
            QCOMPARE(parsing.error, QJsonParseError::NoError);
            const QJsonObject error = answer.value(u"error"_s).toObject();
            QCOMPARE(error.value(u"key"_s).toString(), key);
            QVERIFY(!error.value(u"message"_s).toString().isEmpty());
        }
    }

    // --- One-time codes and copying ---

    void makesOneTimeCodesAndCopiesAnyField()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        cli.signedInTo();
        cli.now = 59; // the first RFC 6238 test time: 94287082, in its last second
        const QString rfcSecret = u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"_s;
        const QJsonObject mail = vaultOf({{test::kItemId,
                                           {{u"name"_s, u"Mail"_s},
                                            {u"username"_s, u"amal"_s},
                                            {u"password"_s, u"s3cret"_s},
                                            {u"url"_s, u"https://mail.example"_s},
                                            {u"totpSecret"_s, rfcSecret}}}});
        const auto run = [&](const QStringList& arguments) {
            scriptUnlock(server, mail);
            cli.input = {account().password};
            return cli.run(arguments);
        };

        QCOMPARE(run({u"totp"_s, u"mail"_s}), int(ExitOk));
        // At 59 seconds the second 30-second step is running and ends at 60, hence 1 second left.
        // The test value has eight digits, and a six-digit code is its last six: 94287082 gives
        // 287082.
        QCOMPARE(cli.out, u"287082  (1 s left)\n"_s);
        QCOMPARE(run({u"--json"_s, u"totp"_s, u"0f8fad5b"_s}), int(ExitOk));
        QCOMPARE(QJsonDocument::fromJson(cli.out.toUtf8()).object(),
                 (QJsonObject{{u"code"_s, u"287082"_s}, {u"secondsLeft"_s, 1}}));
        QCOMPARE(run({u"copy"_s, u"Mail"_s, u"totp"_s}), int(ExitOk));
        QCOMPARE(run({u"copy"_s, u"Mail"_s, u"url"_s}), int(ExitOk));
        // `totp` copies the current code and not the secret it is made from. The list holds both
        // copies because runs do not clear it.
        QCOMPARE(cli.copied, (QStringList{u"287082"_s, u"https://mail.example"_s}));

        QCOMPARE(run({u"show"_s, u"Mail"_s}), int(ExitOk));
        QVERIFY(cli.out.contains(u"totpSecret: ••••••••\n"_s));
        QVERIFY(!cli.out.contains(rfcSecret));
        QCOMPARE(run({u"show"_s, u"Mail"_s, u"--reveal"_s}), int(ExitOk));
        QVERIFY(cli.out.contains(u"totpSecret: %1\n"_s.arg(rfcSecret)));

        // Masked secrets are left out of JSON, not replaced by anything a script could take for them.
        QCOMPARE(run({u"--json"_s, u"show"_s, u"Mail"_s}), int(ExitOk));
        const QJsonObject data = QJsonDocument::fromJson(cli.out.toUtf8()).object().value(u"data"_s).toObject();
        QCOMPARE(data.value(u"username"_s).toString(), u"amal"_s);
        QVERIFY(!data.contains(u"password"_s));
        QVERIFY(!data.contains(u"totpSecret"_s));
        QVERIFY(!data.contains(u"folderId"_s));
        QVERIFY(!cli.out.contains(u"•"_s));
        QCOMPARE(run({u"--json"_s, u"show"_s, u"Mail"_s, u"--reveal"_s}), int(ExitOk));
        QCOMPARE(QJsonDocument::fromJson(cli.out.toUtf8()).object().value(u"data"_s)[u"totpSecret"_s].toString(),
                 rfcSecret);

        QCOMPARE(run({u"totp"_s, u"Nope"_s}), int(ExitNotFound));
        // The item of `vault()` has nothing but a name. It is found, so the error is about the
        // missing secret, with the same status as an unknown item.
        scriptUnlock(server, vault());
        cli.input = {account().password};
        QCOMPARE(cli.run({u"totp"_s, u"Bank"_s}), int(ExitNotFound));
        QVERIFY2(cli.err.startsWith(u"no_totp: "_s), qPrintable(cli.err));
    }

    void setsTheOneTimeCodeSecretFromStandardInput()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        cli.signedInTo();
        scriptUnlock(server, fullBank());
        server.ok(QJsonObject{{u"item"_s, account().serverItem(test::kItemId, {{u"name"_s, u"Bank"_s}})}});
        const QString uri = u"otpauth://totp/Bank:amal?secret=GEZDGNBVGY3TQOJQ&issuer=Bank"_s;
        cli.input = {account().password, uri};
        QCOMPARE(cli.run({u"edit"_s, u"Bank"_s, u"--secret"_s, u"totpSecret"_s}), int(ExitOk));
        // The whole address is kept as it was given and not cut down to its secret, so the issuer
        // and any other parameters stay with the item.
        QCOMPARE(sealedItemOf(server.lastRequest()).value(u"totpSecret"_s).toString(), uri);
    }

    // --- The environment, the terminal, the account's switches ---

    void takesTheServerAndCaFileFromTheEnvironment_data()
    {
        QTest::addColumn<QString>("serverVariable");
        QTest::addColumn<QString>("caVariable");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("error");
        QTest::newRow("server from the environment") << u"https://Vault.Example:8443/"_s << QString() << QStringList()
                                                     << u"https://vault.example:8443"_s << QString();
        QTest::newRow("the option wins") << u"https://env.example"_s << QString()
                                         << QStringList{u"--server"_s, u"https://option.example"_s}
                                         << u"https://option.example"_s << QString();
        // The error names the variable and not `--server`, because the user typed no such option
        // and would look for the mistake in the wrong place.
        QTest::newRow("a wrong variable is named") << u"http://plain.example"_s << QString() << QStringList()
                                                   << QString() << u"usage: TAMREL_SERVER takes an https origin"_s;
        QTest::newRow("CA file from the environment") << QString() << u"/nonexistent/ca.pem"_s << QStringList()
                                                      << QString() << u"usage: TAMREL_CA_FILE /nonexistent/ca.pem: "_s;
        // `GOOD` marks the place for a path that does not exist yet while the rows are made; the
        // test puts in a generated file. The path in the variable does not exist, so the row
        // passes only if the variable is ignored once the option is given.
        QTest::newRow("--ca-file wins") << QString() << u"/nonexistent/ca.pem"_s
                                        << QStringList{u"--ca-file"_s, u"GOOD"_s} << test::kOrigin << QString();
    }

    void takesTheServerAndCaFileFromTheEnvironment()
    {
        QFETCH(QString, serverVariable);
        QFETCH(QString, caVariable);
        QFETCH(QStringList, arguments);
        QFETCH(QString, server);
        QFETCH(QString, error);
        QTemporaryDir dir;
        if (const qsizetype good = arguments.indexOf(u"GOOD"_s); good >= 0) {
            arguments[good] = caFileOf(u"good"_s, dir);
            QVERIFY(!arguments[good].isEmpty());
        }
        test::ScriptedServer scripted;
        CliRun cli{scripted, std::make_shared<test::DesktopStore>()};
        if (!serverVariable.isEmpty())
            cli.variables.insert(u"TAMREL_SERVER"_s, serverVariable);
        if (!caVariable.isEmpty())
            cli.variables.insert(u"TAMREL_CA_FILE"_s, caVariable);
        const int status = cli.run(arguments + QStringList{u"status"_s});
        if (!error.isEmpty()) {
            QCOMPARE(status, int(ExitUsage));
            QVERIFY2(cli.err.startsWith(error), qPrintable(cli.err));
            return;
        }
        QCOMPARE(status, int(ExitOk));
        // One run must make one engine; its settings are then the ones to compare.
        QCOMPARE(cli.engineSettings.size(), 1);
        QCOMPARE(cli.engineSettings[0].server, server);
        const qsizetype caOption = arguments.indexOf(u"--ca-file"_s);
        QCOMPARE(cli.engineSettings[0].caFile, caOption < 0 ? QString() : arguments.value(caOption + 1));
    }

    void drawsAndErasesTheUnlockingLineOnlyOnATerminal()
    {
        for (const bool terminal : {true, false}) {
            test::ScriptedServer server;
            CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password}};
            cli.signedInTo();
            cli.errIsTerminal = terminal;
            scriptUnlock(server, vault());
            QCOMPARE(cli.run({u"list"_s}), int(ExitOk));
            // The carriage return goes back to the start of the line and `ESC [ K` erases from
            // there, so the notice is gone when the list appears. In a file or a pipe these bytes
            // would just be litter, so nothing is written.
            QCOMPARE(cli.err, terminal ? u"Unlocking…\r\x1b[K"_s : QString());
        }
    }

    void showsAndChangesTheAutoSaveSwitches()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        cli.signedInTo();
        // A single answer and no unlock: the switches are not part of the encrypted vault.
        server.ok(test::autoSaveAnswer());
        QCOMPARE(cli.run({u"auto-save"_s}), int(ExitOk));
        QCOMPARE(cli.out, u"logins: on\ncards: off\n"_s);

        server.ok(QJsonObject{{u"logins"_s, true}, {u"cards"_s, true}});
        QCOMPARE(cli.run({u"--json"_s, u"auto-save"_s, u"--cards"_s, u"on"_s}), int(ExitOk));
        QCOMPARE(QJsonDocument::fromJson(cli.out.toUtf8()).object(),
                 (QJsonObject{{u"logins"_s, true}, {u"cards"_s, true}}));
        // The request holds the changed switch alone. Sending the other one as well could undo a
        // change made on another device in the meantime.
        QCOMPARE(test::ScriptedServer::bodyOf(server.lastRequest()), (QJsonObject{{u"cards"_s, true}}));
        // The switches need the session only: no master password was asked for.
        QVERIFY(cli.input.isEmpty());
    }

    // --- Found by end-to-end flows and by new users ---

    void takesEveryExpirySpellingTheSaveTakes_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("month of one digit, four-digit year") << u"3/2027"_s << u"03/27"_s;
        QTest::newRow("no separator") << u"1225"_s << u"12/25"_s;
        QTest::newRow("spaces around the slash") << u"12 / 2030"_s << u"12/30"_s;
        QTest::newRow("dash") << u"1-25"_s << u"01/25"_s;
        QTest::newRow("already normal") << u"04/29"_s << u"04/29"_s;
        // The months are the item check's business, as in the editor: the command line adds no rule of its own.
        QTest::newRow("month out of range") << u"13-2025"_s << u"13/25"_s;
        // Text that is not a date is stored as it is when it is short enough.
        QTest::newRow("no date, within the limit") << u"soon"_s << u"soon"_s;
    }

    void takesEveryExpirySpellingTheSaveTakes()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password}};
        cli.signedInTo();
        scriptUnlock(server, vault());
        server.ok(QJsonObject{
            {u"item"_s, account().serverItem(u"7c9e6679-7425-40de-944b-e07fc1f90ae7"_s, {{u"name"_s, u"Visa"_s}})}});
        const int status = cli.run({u"add"_s, u"--kind"_s, u"card"_s, u"--name"_s, u"Visa"_s, u"--expiry"_s, given});
        QVERIFY2(status == ExitOk, qPrintable(cli.err));
        QCOMPARE(sealedItemOf(server.lastRequest()).value(u"expiry"_s).toString(), stored);
    }

    void leavesAnExpiryPastTheLimitToTheItemCheck()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password}};
        cli.signedInTo();
        scriptUnlock(server, vault());
        // "next year" has nine characters, as many as "12 / 2030" among the accepted spellings.
        // That one is first shortened to 12/30, while this one cannot be and is over the limit.
        // The refusal comes from the item check after the unlock, so the status is `ExitRefused`
        // and no PUT is sent.
        const int status =
            cli.run({u"add"_s, u"--kind"_s, u"card"_s, u"--name"_s, u"Visa"_s, u"--expiry"_s, u"next year"_s});
        QCOMPARE(status, int(ExitRefused));
        QVERIFY2(cli.err.startsWith(u"invalid_field: "_s) && cli.err.contains(u"expiry"_s), qPrintable(cli.err));
        QCOMPARE(server.lastRequest().method, u"GET"_s);
    }

    void keepsASessionWhoseVaultIsStillToBeSetUp()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password}};
        server.ok(account().preloginAnswer()).ok(test::sessionAnswer()).ok(account().vaultKeyRecord());
        // The sign-in itself has succeeded; it is the request for the items that is refused.
        server.ok(test::autoSaveAnswer()).fail(403, u"vault_setup_required"_s);
        QCOMPARE(cli.run({u"login"_s, account().email}), int(ExitRefused));
        QVERIFY2(cli.err.startsWith(u"vault_setup_required: "_s), qPrintable(cli.err));
        // The command reports a failure but must already have saved the session's server. Without
        // it the later commands would refuse the session as one of an unknown server.
        QCOMPARE(cli.profile.sessionOrigin, test::kOrigin);

        // Later commands take the session up again: no new sign-in.
        QCOMPARE(cli.run({u"status"_s}), int(ExitOk));
        QVERIFY2(cli.out.startsWith(u"state: locked\n"_s), qPrintable(cli.out + cli.err));
        scriptUnlock(server);
        cli.input = {account().password};
        QCOMPARE(cli.run({u"list"_s}), int(ExitOk));
    }

    void saysWhatIsMissing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no one signed in yet") << QStringList{u"list"_s} << false << int(ExitAuth)
                                              << u"signed_out: No one is signed in on this profile.\n"_s;
        QTest::newRow("auto-save before signing in") << QStringList{u"auto-save"_s} << false << int(ExitAuth)
                                                     << u"signed_out: No one is signed in on this profile.\n"_s;
        QTest::newRow("listing a section that never existed")
            << QStringList{u"list"_s, u"--section"_s, u"nosuch"_s} << true << int(ExitNotFound)
            << u"not_found: No section has the id or name \"nosuch\".\n"_s;
        QTest::newRow("moving into a section that never existed")
            << QStringList{u"edit"_s, u"bank"_s, u"--section"_s, u"nosuch"_s} << true << int(ExitNotFound)
            << u"not_found: No section has the id or name \"nosuch\".\n"_s;
    }

    void saysWhatIsMissing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, message);
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password}};
        if (signedIn) {
            // The rows about sections need the unlocked vault, because the names of the sections
            // are encrypted too.
            cli.signedInTo();
            scriptUnlock(server, vault());
        }
        QCOMPARE(cli.run(arguments), status);
        QVERIFY2(cli.err.startsWith(message), qPrintable(cli.err));
    }

    void namesTheSecondStepAScriptLeftUnanswered_data()
    {
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<QString>("message");
        QTest::newRow("a choice of two")
            << QStringList{u"totp"_s, u"backup"_s}
            << u"second step (totp, backup); answer it with --totp CODE, --backup-code CODE"_s;
        QTest::newRow("the authenticator app only") << QStringList{u"totp"_s} << u"use --totp CODE"_s;
    }

    void namesTheSecondStepAScriptLeftUnanswered()
    {
        QFETCH(QStringList, methods);
        QFETCH(QString, message);
        test::ScriptedServer server;
        // The input ends after the password, as it does in a script, so the question about the
        // second step gets no answer. The error then has to name the options that would have
        // answered it.
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password}};
        server.ok(account().preloginAnswer())
            .fail(401, u"two_factor_required"_s,
                  {{u"ticket"_s, u"t-1"_s}, {u"methods"_s, QJsonArray::fromStringList(methods)}});
        QCOMPARE(cli.run({u"login"_s, account().email}), int(ExitUsage));
        QVERIFY2(cli.err.startsWith(u"usage: "_s) && cli.err.contains(message), qPrintable(cli.err));
    }

    void takesAnItemOutOfItsSectionAndItsFavourites()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password}};
        cli.signedInTo();
        const QString home = u"3f2504e0-4f89-41d3-9a0c-0305e82c3301"_s;
        // Starts from a full record and sets both fields that the command is to clear, so leaving
        // them alone would be noticed.
        QJsonObject bank = engine::blankItem(engine::ItemKind::Login).toRecord();
        bank.insert(u"name"_s, u"Bank"_s);
        bank.insert(u"folderId"_s, home);
        bank.insert(u"favorite"_s, true);
        scriptUnlock(server, vaultOf({{test::kItemId, bank}}));
        server.ok(QJsonObject{{u"item"_s, account().serverItem(test::kItemId, {{u"name"_s, u"Bank"_s}})}});
        // An empty section name is a value of its own and means "no section"; it is not looked up
        // as a name.
        const int status = cli.run({u"edit"_s, u"bank"_s, u"--section"_s, QString(), u"--no-favorite"_s});
        QVERIFY2(status == ExitOk, qPrintable(cli.err));
        const QJsonObject stored = sealedItemOf(server.lastRequest());
        QCOMPARE(stored.value(u"folderId"_s).toString(), QString());
        // The default is true, so a record without the field fails here too: the item must say
        // outright that it is no favourite.
        QCOMPARE(stored.value(u"favorite"_s).toBool(true), false);
    }

    void asksBeforeDeletingOnlyAtATerminal_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("terminal, yes") << true << QStringList() << u"y"_s << true;
        QTest::newRow("terminal, no") << true << QStringList() << u"n"_s << false;
        QTest::newRow("terminal, nothing typed") << true << QStringList() << QString() << false;
        QTest::newRow("terminal, --yes") << true << QStringList{u"--yes"_s} << QString() << true;
        // Without a terminal there is no one to ask, so the command goes ahead. Waiting for an
        // answer would stop a script.
        QTest::newRow("script") << false << QStringList() << QString() << true;
    }

    void asksBeforeDeletingOnlyAtATerminal()
    {
        QFETCH(bool, terminal);
        QFETCH(QStringList, options);
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password}};
        // An empty answer adds no line, so the question meets the end of the input. That counts as
        // no.
        if (!answer.isEmpty())
            cli.input.append(answer);
        cli.inputIsTerminal = terminal;
        cli.signedInTo();
        scriptUnlock(server, vault());
        // Queued for all rows, but used up only when the command really deletes.
        server.ok(QJsonObject{{u"deleted"_s, true}, {u"version"_s, 2}, {u"revision"_s, 4}});
        const int status = cli.run(QStringList{u"rm"_s, u"bank"_s} + options);
        const bool asked = terminal && options.isEmpty();
        QCOMPARE(cli.questions, asked ? QStringList{u"Delete \"Bank\"? [y/N] "_s} : QStringList());
        const bool sent =
            std::any_of(server.requests().begin(), server.requests().end(),
                        [](const engine::FetchRequest& request) { return request.method == u"DELETE"_s; });
        QCOMPARE(sent, deleted);
        QCOMPARE(status, deleted ? int(ExitOk) : int(ExitError));
        if (!deleted)
            QCOMPARE(cli.err, u"cancelled: Nothing was deleted.\n"_s);
    }

    void showsWhenAnItemChangedAsTheListDoes()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password}};
        cli.signedInTo();
        scriptUnlock(server, vault());
        QCOMPARE(cli.run({u"--json"_s, u"list"_s}), int(ExitOk));
        // The field must be present and filled first; otherwise the comparison below could succeed
        // with two missing values.
        const QJsonValue listed = QJsonDocument::fromJson(cli.out.toUtf8()).array().first()[u"updatedAt"_s];
        QVERIFY(listed.isString() && !listed.toString().isEmpty());

        scriptUnlock(server, vault());
        cli.input = {account().password};
        QCOMPARE(cli.run({u"--json"_s, u"show"_s, u"bank"_s}), int(ExitOk));
        QCOMPARE(QJsonDocument::fromJson(cli.out.toUtf8()).object().value(u"updatedAt"_s), listed);
    }

    void saysTheOfflineCopyHoldsOnlyTheUsersOwnItems()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password}};
        cli.signedInTo();
        scriptUnlock(server, vault());
        QCOMPARE(cli.run({u"list"_s}), int(ExitOk));
        // The first run left the copy in the shared cache. The second has to be made on the same
        // `CliRun`, or it would find nothing to show.
        QVERIFY(cli.cache->copy.has_value());

        // The server is gone before the second unlock, so both the password check and the items
        // come from the copy. The command still succeeds, and the notice goes to the error output
        // so that the list itself stays as usual.
        server.dropConnection();
        cli.input = {account().password};
        const int status = cli.run({u"list"_s});
        QVERIFY2(status == ExitOk, qPrintable(cli.err));
        QCOMPARE(cli.err, u"Offline: showing the copy kept on this computer, which holds your own items only "
                          u"(shared items need a connection).\n"_s);
    }

private:
    // A login as the editor writes one: every field present.
    static QJsonObject fullBank()
    {
        QJsonObject bank = engine::blankItem(engine::ItemKind::Login).toRecord();
        bank.insert(u"name"_s, u"Bank"_s);
        return vaultOf({{test::kItemId, bank}});
    }

    // The smallest vault a command can work with: one login that has a name and nothing else.
    // Tests use it where missing fields do no harm or are the point.
    static QJsonObject vault()
    {
        return vaultOf({{test::kItemId, {{QStringLiteral("name"), QStringLiteral("Bank")}}}});
    }
};

// Starts without a window system: the clipboard is a function of the environment here, and the
// event loop that `QCoro::waitFor` needs works without a GUI.
QTEST_GUILESS_MAIN(TestCliApp)
#include "TestCliApp.moc"
