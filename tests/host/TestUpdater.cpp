/*
 * Runs update checks and installs from end to end against a local HTTPS server, with keys,
 * signatures and a certificate made on the spot by the minisign and openssl programs. A test
 * publishes a manifest and a tar.gz, invokes update_check or update_install through HostCommands,
 * and waits for the reply or for the restart callback. It then compares the recorded requests, the
 * lock signals and the installed tree on disk. Keys, certificate and server last for the whole
 * run, while init() builds a new tree and new command objects for every row. The server must be
 * listening before settings are made, because they contain its port.
 */
#include "host/CommandResult.h"
#include "host/HostCommands.h"
#include "host/HostEvents.h"
#include "host/MinisignVerifier.h"
#include "host/UpdateCommands.h"
#include "host/Updater.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <archive.h>
#include <archive_entry.h>

#include <functional>
#include <memory>
#include <optional>

using namespace tamrel::host;

namespace {

// An upper bound for each wait, not a delay: the QTRY macros return as soon as their condition
// holds.
constexpr int kWaitMs = 30000;

// One HTTPS answer per path, recorded requests; every connection serves one request and closes.
class HttpsServer : public QObject
{
public:
    // A default Answer is an empty 200, so a row that wants another status has to name it.
    struct Answer
    {
        int status = 200;
        QByteArray body;
    };
    // locksBefore is the number of lock signals seen when the request arrived; the install test
    // uses it to prove that locking came before the download.
    struct Request
    {
        QByteArray path;
        QByteArray accept;
        int locksBefore = 0;
    };

    // Port 0 lets the system choose a free port, so parallel runs do not collide. url() asks the
    // server for that port and is therefore useful only after this call.
    bool listen(const QSslCertificate& certificate, const QSslKey& key)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(key);
        m_server.setSslConfiguration(tls);
        // One signal may stand for several waiting connections, so the loop takes them until none
        // is left. Each handler then works on its own socket.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    QHash<QByteArray, Answer> answers; // unknown paths answer 404
    QList<Request> requests;
    // May be empty, in which case requests record 0 locks.
    std::function<int()> lockCount;

private:
    void serve(QTcpSocket* socket)
    {
        // A request can arrive in several pieces, each with its own readyRead. The buffer is
        // shared with the handler so that it outlives this function and collects them until the
        // blank line that ends the headers.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n"))
                return;
            const QByteArrayList lines = buffer->left(buffer->indexOf("\r\n\r\n")).split('\n');
            Request request;
            // The path is the second word of the request line: "GET /r/linux.tar.gz HTTP/1.1"
            // gives "/r/linux.tar.gz". value(1) yields an empty path for a malformed line instead
            // of reading out of range.
            request.path = lines.at(0).split(' ').value(1);
            for (const QByteArray& line : lines) {
                // Header names are case-insensitive, hence the lower-case copy. The colon keeps
                // Accept-Encoding from matching, and 7 is the length of "accept:"; trimming also
                // removes the carriage return that splitting at the line feed leaves.
                if (line.toLower().startsWith("accept:"))
                    request.accept = line.mid(7).trimmed();
            }
            // Counted before the answer is written, so a lock that comes after the reply is not
            // included.
            request.locksBefore = lockCount ? lockCount() : 0;
            requests.append(request);
            const Answer answer = answers.value(request.path, Answer{404, QByteArrayLiteral("not here")});
            QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\nConnection: close\r\n";
            // A 204 response has no body, and HTTP does not allow a Content-Length with it.
            if (answer.status != 204)
                head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
            socket->write(head + "\r\n" + answer.body);
            // Closes only after the bytes written above have been sent; the disconnected signal
            // then deletes the socket.
            socket->disconnectFromHost();
        });
    }

    QSslServer m_server;
};

// The tests fill this with brace lists such as {"bin/tamrel", Entry::Symlink, "../tamrel"}, so the
// order of the fields matters. What a list leaves out takes the default: a regular file with mode
// 0644.
struct Entry
{
    enum Kind { File, Directory, Symlink, Hardlink, Fifo };
    QByteArray path;
    Kind kind = File;
    QByteArray content; // a file's bytes, or a link's target
    int mode = 0644;
};

// Builds the archive in memory. Paths and link targets are written as given, so entries that climb
// out of the tree can be made here for the refusal tests.
QByteArray tarGz(const QList<Entry>& entries)
{
    QByteArray output;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // libarchive hands over each finished block through this callback, which must return the
    // number of bytes it took. The pointer to output stays valid because the writer is closed
    // before the function returns.
    archive_write_open(
        writer, &output, nullptr,
        [](archive*, void* data, const void* bytes, size_t size) -> la_ssize_t {
            static_cast<QByteArray*>(data)->append(static_cast<const char*>(bytes), static_cast<qsizetype>(size));
            return static_cast<la_ssize_t>(size);
        },
        nullptr);
    for (const Entry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.constData());
        // Takes the bits above 0777 as well, so 06777 puts setuid and setgid into the archive.
        archive_entry_set_perm(entry, static_cast<mode_t>(item.mode));
        switch (item.kind) {
        case Entry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size is part of the header, and the writer takes no more data for the entry than
            // was declared, so it must be set before archive_write_header.
            archive_entry_set_size(entry, item.content.size());
            break;
        case Entry::Directory:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Entry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.content.constData());
            break;
        case Entry::Hardlink:
            // In a tar file a hard link is an entry of its own that names an earlier path and
            // carries no data, which is why no size is set.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.content.constData());
            break;
        case Entry::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_write_header(writer, entry);
        if (item.kind == Entry::File)
            archive_write_data(writer, item.content.constData(), static_cast<size_t>(item.content.size()));
        archive_entry_free(entry);
    }
    // Writes the end-of-archive blocks and the rest of the gzip stream, so output is complete only
    // from here on. With no entries at all this still gives a readable archive, which the "empty
    // archive" row uses.
    archive_write_close(writer);
    archive_write_free(writer);
    return output;
}

// Gives an empty array for a file that cannot be opened, so a missing file fails a comparison with
// its expected content.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Empty permissions mean that the file keeps what the system gave it; otherwise they are set after
// the data is written and the file closed.
bool writeFile(const QString& path, const QByteArray& data, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return false;
    file.close();
    return !permissions || file.setPermissions(permissions);
}

// The file that makes a folder a release tree: both an archive and an installed folder without it
// are refused. Its text ends in a line feed.
const Entry kMarker{".tamrel-release", Entry::File, "0.10.6\n"};
const Entry kProgram{"tamrel", Entry::File, "new program", 0755};
// The same as mode 0755, for folders and the program.
const QFile::Permissions kTreePermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// Owner, group and other bits; the "user" bits repeat one of them for whoever runs the test.
int modeBits(QFile::Permissions permissions)
{
    // Qt keeps one hex digit each for owner, user, group and other, and the mask drops the second.
    // kTreePermissions is 0x7055 in this form, whether or not the user digit was filled in.
    return permissions.toInt() & 0x7077;
}

int modeBits(const QString& path)
{
    return modeBits(QFileInfo(path).permissions());
}

} // namespace

// Needed for the column of archive entries in refusesBadDownloads_data, and placed outside the
// unnamed namespace because the macro specialises a global template.
Q_DECLARE_METATYPE(QList<Entry>)

class TestUpdater : public QObject
{
    Q_OBJECT

    QTemporaryDir m_keys;
    // One server for the whole run; init() clears its answers and requests, so a count of requests
    // always starts from zero in a test.
    HttpsServer m_server;
    QSslCertificate m_certificate;

    // Fresh for every test function and row.
    std::unique_ptr<QTemporaryDir> m_root;
    // The four pointers below build on one another: the spy watches the events, and the update
    // commands take a reference to them. init() creates them in this order and cleanup() resets
    // them in the reverse one.
    std::unique_ptr<HostEvents> m_events;
    std::unique_ptr<QSignalSpy> m_locks;
    std::unique_ptr<HostCommands> m_commands;
    std::unique_ptr<UpdateCommands> m_updates;
    int m_restarts = 0;

    // Holds nothing but the installed tree, so anything an install leaves beside it shows up in a
    // listing of this folder.
    QString appsDir() const { return m_root->filePath(QStringLiteral("apps")); }
    QString treeDir() const { return m_root->filePath(QStringLiteral("apps/tamrel")); }

    // Standard input is the null device, so a tool that asks a question reads end of file instead
    // of hanging. A program that cannot be started, crashes or returns another code than 0 gives
    // false alike.
    bool run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(program, arguments);
        return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // The key as the settings take it: the whole .pub file, comment line included, encoded as
    // Base64. An unreadable file gives an empty string.
    QString publicKey(const QString& name) const
    {
        return QString::fromLatin1(readFile(m_keys.filePath(name + QStringLiteral(".pub"))).toBase64());
    }

    // The signature as a manifest carries it: the .minisig text, Base64-encoded.
    QString sign(const QByteArray& data, const QString& key = QStringLiteral("release"), bool legacy = false)
    {
        // The same two files are reused and overwritten by each call, so the signature is read
        // back before the function returns. An empty result means that writing or signing failed.
        const QString file = m_keys.filePath(QStringLiteral("payload"));
        if (!writeFile(file, data))
            return {};
        QStringList arguments{QStringLiteral("-S"),
                              QStringLiteral("-s"),
                              m_keys.filePath(key + QStringLiteral(".sec")),
                              QStringLiteral("-m"),
                              file,
                              QStringLiteral("-x"),
                              file + QStringLiteral(".minisig")};
        // Without this option minisign signs a hash of the file; with it, the file's bytes
        // themselves. The install test covers both.
        if (legacy)
            arguments.append(QStringLiteral("-l"));
        if (!run(QStringLiteral("minisign"), arguments))
            return {};
        return QString::fromLatin1(readFile(file + QStringLiteral(".minisig")).toBase64());
    }

    // A working configuration; tests that need a broken one change single fields of the copy they
    // get.
    Updater::Settings settings()
    {
        Updater::Settings settings;
        settings.endpoint = m_server.url(QStringLiteral("/desktop/latest.json"));
        settings.publicKey = publicKey(QStringLiteral("release"));
        // One patch below the 0.10.6 that publish() offers, so that release counts as newer.
        settings.currentVersion = QStringLiteral("0.10.5");
        // The server's certificate is self-signed, so no system authority vouches for it; it has
        // to be added here or the TLS handshake fails.
        settings.extraCaCertificates = {m_certificate};
        settings.installDir = treeDir();
        settings.launcher = QStringLiteral("tamrel");
        // Only counts. A real restart would end the test process.
        settings.restart = [this] {
            ++m_restarts;
        };
        return settings;
    }

    // The assignment frees the previous UpdateCommands, so the new one has to be registered again
    // with the same HostCommands. configurationFailures relies on this after init() has already
    // set up a first one.
    void useSettings(const Updater::Settings& settings)
    {
        m_updates = std::make_unique<UpdateCommands>(*m_events, settings);
        m_updates->registerCommands(*m_commands);
    }

    // An empty optional means that no reply has come yet, which is what installs() expects at its
    // end. The callback shares ownership, so a reply that arrives after a failed test has returned
    // still has somewhere to go.
    std::shared_ptr<std::optional<CommandResult>> call(const QString& name)
    {
        auto result = std::make_shared<std::optional<CommandResult>>();
        m_commands->invoke(name, {}, [result](CommandResult answer) { *result = std::move(answer); });
        return result;
    }

    QByteArray manifest(const QJsonObject& fields) const { return QJsonDocument(fields).toJson(); }

    // The two fields every download needs; it serves for the top level of the manifest as well as
    // for a platform entry.
    QJsonObject download(const QString& path, const QString& signature) const
    {
        return {{QStringLiteral("url"), m_server.url(path)}, {QStringLiteral("signature"), signature}};
    }

    // Offers 0.10.6 for this platform, next to entries that must not be chosen.
    void publish(const QByteArray& archive, const QString& signature, int downloadStatus = 200)
    {
        // Three downloads are on offer, but only /r/linux.tar.gz gets an answer. Choosing the
        // other platform or the top level would end in the server's 404.
        const QJsonObject platforms{
            {QStringLiteral("linux-x86_64"), download(QStringLiteral("/r/linux.tar.gz"), signature)},
            {QStringLiteral("darwin-x86_64"), download(QStringLiteral("/r/mac.tar.gz"), signature)}};
        QJsonObject fields = download(QStringLiteral("/r/top-level.tar.gz"), signature);
        fields.insert(QStringLiteral("version"), QStringLiteral("0.10.6"));
        fields.insert(QStringLiteral("platforms"), platforms);
        m_server.answers.insert("/desktop/latest.json", {200, manifest(fields)});
        m_server.answers.insert("/r/linux.tar.gz", {downloadStatus, archive});
    }

    // Each row of the spy is the argument list of one lock signal, whose first argument is the
    // reason.
    QStringList lockReasons() const
    {
        QStringList reasons;
        for (const QList<QVariant>& arguments : *m_locks)
            reasons.append(arguments.at(0).toString());
        return reasons;
    }

    // Hidden entries are listed too, so a working folder left beside the tree is noticed.
    // "escaped" is looked for two levels above the tree, where ../../escaped would put it. A
    // failing check leaves just this helper, which is why tests call it last.
    void verifyTreeUntouched()
    {
        QCOMPARE(readFile(treeDir() + QStringLiteral("/tamrel")), QByteArrayLiteral("old program"));
        QVERIFY(QFileInfo::exists(treeDir() + QStringLiteral("/old-only.txt")));
        QCOMPARE(QDir(appsDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("tamrel")});
        QVERIFY(!QFileInfo::exists(m_root->filePath(QStringLiteral("escaped"))));
        QCOMPARE(m_restarts, 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_keys.isValid());
        // "release" is the key the settings trust, and "stranger" signs the download that must be
        // refused. -W makes keys without a password, as run() could not answer a prompt.
        for (const QString& name : {QStringLiteral("release"), QStringLiteral("stranger")}) {
            QVERIFY(
                run(QStringLiteral("minisign"), {QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                                                 m_keys.filePath(name + QStringLiteral(".pub")), QStringLiteral("-s"),
                                                 m_keys.filePath(name + QStringLiteral(".sec"))}));
        }
        const QString certificate = m_keys.filePath(QStringLiteral("server.pem"));
        const QString key = m_keys.filePath(QStringLiteral("server.key"));
        // The address in subjectAltName has to match the host in url(), or the client rejects the
        // certificate. -nodes leaves the key unencrypted, so that QSslKey can read it without a
        // passphrase.
        QVERIFY(
            run(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                 key, QStringLiteral("-out"), certificate}));
        m_certificate = QSslCertificate(readFile(certificate), QSsl::Pem);
        // The algorithm given to QSslKey has to match the kind of key requested from openssl
        // above, otherwise the key is null and no handshake succeeds.
        QVERIFY(m_server.listen(m_certificate, QSslKey(readFile(key), QSsl::Ec, QSsl::Pem)));
    }

    // Installs run on the global pool; OpenSSL frees a thread's own state only when that thread ends, so
    // the pool's threads are ended here rather than left running into process exit.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    // Builds an installed 0.10.5 whose contents differ from every archive: "old program" shows
    // whether the program was replaced, and old-only.txt whether old files stay behind.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        QVERIFY(QDir().mkpath(treeDir()));
        QVERIFY(QFile::setPermissions(treeDir(), kTreePermissions));
        QVERIFY(writeFile(treeDir() + QStringLiteral("/tamrel"), "old program", kTreePermissions));
        QVERIFY(writeFile(treeDir() + QStringLiteral("/old-only.txt"), "stale"));
        QVERIFY(writeFile(treeDir() + QStringLiteral("/.tamrel-release"), "0.10.5\n"));
        m_events = std::make_unique<HostEvents>();
        m_locks = std::make_unique<QSignalSpy>(m_events.get(), &HostEvents::lock);
        m_commands = std::make_unique<HostCommands>();
        m_restarts = 0;
        m_server.answers.clear();
        m_server.requests.clear();
        // Reads through m_locks at the time of each request, so it follows the spy created for the
        // current test.
        m_server.lockCount = [this] {
            return static_cast<int>(m_locks->size());
        };
        // Comes last, as it needs the events and the command table created above.
        useSettings(settings());
    }

    void cleanup()
    {
        // The update commands go first because they refer to the events; the folder goes last,
        // once nothing that works on it remains.
        m_updates.reset();
        m_commands.reset();
        m_locks.reset();
        m_events.reset();
        m_root.reset();
    }

    void checks_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QString>("error");

        // No row gets as far as a download, so the signature only has to be present and is never
        // compared with any data.
        const QString signature = QStringLiteral("c2lnbmF0dXJl");
        const QJsonObject entry = download(QStringLiteral("/r/a.tar.gz"), signature);
        // Takes the fields by value, so adding the version does not change the objects that other
        // rows share.
        const auto release = [&](const QString& version, QJsonObject fields) {
            fields.insert(QStringLiteral("version"), version);
            return manifest(fields);
        };
        // An offer consists of the version and the notes; notes are null when the manifest has
        // none.
        const auto offer = [](const QString& version, const QJsonValue& notes) {
            return QJsonValue(QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("notes"), notes}});
        };
        const QJsonValue none = QJsonValue::Null;
        const QString noUrl = QStringLiteral("the `url` field was not set on the updater response");
        const QString noSignature = QStringLiteral("the `signature` field was not set on the updater response");
        QJsonObject withNotes = entry;
        withNotes.insert(QStringLiteral("notes"), QStringLiteral("Faster sync"));
        // This manifest names platforms but not ours, so the url and signature at the top level
        // still count.
        QJsonObject otherPlatforms = entry;
        otherPlatforms.insert(QStringLiteral("platforms"),
                              QJsonObject{{QStringLiteral("darwin-x86_64"), QJsonObject{}}});
        // Here our platform has an entry, but one without a url. That is an error even though the
        // top level has a url: an existing entry is not completed from there.
        QJsonObject entryWithoutUrl = entry;
        entryWithoutUrl.insert(
            QStringLiteral("platforms"),
            QJsonObject{{QStringLiteral("linux-x86_64"), QJsonObject{{QStringLiteral("signature"), signature}}}});
        QJsonObject plainHttp = entry;
        plainHttp.insert(QStringLiteral("url"), QStringLiteral("http://127.0.0.1/r/a.tar.gz"));

        QTest::newRow("no content") << 204 << QByteArray() << none << QString();
        QTest::newRow("same version") << 200 << release(QStringLiteral("0.10.5"), entry) << none << QString();
        // The version is compared first, so a manifest that offers nothing newer may lack the
        // download fields without causing an error.
        QTest::newRow("same version, no download fields")
            << 200 << release(QStringLiteral("0.10.5"), {}) << none << QString();
        // Numbers are compared as numbers: 9 is less than 10, though as text "0.9.12" would sort
        // after "0.10.5".
        QTest::newRow("older version") << 200 << release(QStringLiteral("0.9.12"), entry) << none << QString();
        // In semantic versioning a pre-release comes before its release, so 0.10.5-rc.1 is older
        // than the installed 0.10.5.
        QTest::newRow("pre-release of this version")
            << 200 << release(QStringLiteral("0.10.5-rc.1"), entry) << none << QString();
        QTest::newRow("next patch with notes")
            << 200 << release(QStringLiteral("0.10.6"), withNotes)
            << offer(QStringLiteral("0.10.6"), QStringLiteral("Faster sync")) << QString();
        // 0.11.0-beta.2 is newer than 0.10.5 because the minor number decides before the suffix
        // does. The leading v is accepted and left out of the answer.
        QTest::newRow("pre-release of the next minor, no notes")
            << 200 << release(QStringLiteral("v0.11.0-beta.2"), entry) << offer(QStringLiteral("0.11.0-beta.2"), none)
            << QString();
        QTest::newRow("other platforms only: top level used")
            << 200 << release(QStringLiteral("0.10.6"), otherPlatforms) << offer(QStringLiteral("0.10.6"), none)
            << QString();
        QTest::newRow("missing url") << 200
                                     << release(QStringLiteral("0.10.6"), {{QStringLiteral("signature"), signature}})
                                     << none << noUrl;
        QTest::newRow("missing signature")
            << 200 << release(QStringLiteral("0.10.6"), {{QStringLiteral("url"), entry.value(QStringLiteral("url"))}})
            << none << noSignature;
        QTest::newRow("platform entry without url")
            << 200 << release(QStringLiteral("0.10.6"), entryWithoutUrl) << none << noUrl;
        QTest::newRow("plain http download")
            << 200 << release(QStringLiteral("0.10.6"), plainHttp) << none
            << QStringLiteral("the `url` field of the updater response is not an https URL");
        QTest::newRow("server error") << 500 << QByteArray("{}") << none
                                      << QStringLiteral("Update check request failed with status: 500");
        QTest::newRow("not json") << 200 << QByteArray("<html></html>") << none
                                  << QStringLiteral("the updater response is not a JSON object");
        // Two numbers are not enough; a semantic version has three.
        QTest::newRow("version not semantic")
            << 200 << release(QStringLiteral("0.11"), entry) << none
            << QStringLiteral("the `version` field of the updater response is not a semantic version");
    }

    // Both commands share the check: where it offers nothing or fails, the install answers alike and never
    // locks or downloads.
    void checks()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, answer);
        QFETCH(QString, error);
        m_server.answers.insert("/desktop/latest.json", {status, body});

        const auto checked = call(QStringLiteral("update_check"));
        QTRY_VERIFY_WITH_TIMEOUT(checked->has_value(), kWaitMs);
        // Compared before ok and value, so that a failure shows the unexpected text and not merely
        // a false.
        QCOMPARE((*checked)->error, error);
        QCOMPARE((*checked)->ok, error.isEmpty());
        QCOMPARE((*checked)->value, answer);
        QCOMPARE(m_server.requests.size(), 1);
        QCOMPARE(m_server.requests.at(0).accept, QByteArrayLiteral("application/json"));

        if (answer.isObject())
            return; // installing is covered below
        const auto installed = call(QStringLiteral("update_install"));
        QTRY_VERIFY_WITH_TIMEOUT(installed->has_value(), kWaitMs);
        QCOMPARE((*installed)->error, error);
        // The install answers false when there is nothing newer; on an error the value stays null.
        QCOMPARE((*installed)->value, error.isEmpty() ? QJsonValue(false) : QJsonValue(QJsonValue::Null));
        // One manifest request per command: the install asks again instead of reusing what the
        // check found, and no download follows.
        QCOMPARE(m_server.requests.size(), 2);
        QCOMPARE(m_locks->size(), 0);
    }

    void configurationFailures_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("error");
        const QString key = publicKey(QStringLiteral("release"));
        QTest::newRow("no endpoint") << QString() << key << QStringLiteral("the updater has no endpoint configured");
        QTest::newRow("plain http endpoint") << QStringLiteral("http://127.0.0.1/desktop/latest.json") << key
                                             << QStringLiteral("the update endpoint is not an https URL: "
                                                               "http://127.0.0.1/desktop/latest.json");
        // The endpoint is a good one in this row, so only the key can cause the error.
        QTest::newRow("unreadable key") << m_server.url(QStringLiteral("/desktop/latest.json"))
                                        << QStringLiteral("RWQ=") << MinisignVerifier::invalidKeyText();
    }

    void configurationFailures()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, key);
        QFETCH(QString, error);
        // Replaces the commands that init() registered; the remaining settings stay valid, so the
        // error can only come from the two changed fields.
        Updater::Settings broken = settings();
        broken.endpoint = endpoint;
        broken.publicKey = key;
        useSettings(broken);
        for (const QString& command : {QStringLiteral("update_check"), QStringLiteral("update_install")}) {
            const auto result = call(command);
            QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), kWaitMs);
            QCOMPARE((*result)->error, error);
        }
        // The configuration is examined before the network is used, so nothing may have reached
        // the server.
        QVERIFY(m_server.requests.isEmpty());
        QCOMPARE(m_locks->size(), 0);
    }

    void installs_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::newRow("prehashed signature") << false;
        QTest::newRow("legacy signature") << true;
    }

    void installs()
    {
        QFETCH(bool, legacy);
        // A symbolic link's target counts from the folder of the link, so lib/libtamrel.so names
        // just "libtamrel.so.1", while a hard link's target counts from the root of the archive.
        // The link in bin climbs one level and still ends inside the tree, so it must be accepted,
        // as must the "./" prefix.
        const QByteArray archive = tarGz({
            kMarker,
            kProgram,
            {"./lib", Entry::Directory, {}, 0755},
            {"lib/libtamrel.so.1", Entry::File, "library"},
            {"lib/libtamrel.so", Entry::Symlink, "libtamrel.so.1"},
            {"lib/libtamrel.so.copy", Entry::Hardlink, "lib/libtamrel.so.1"},
            {"bin/tamrel", Entry::Symlink, "../tamrel"},
            {"tools/helper", Entry::File, "helper", 06777},
        });
        publish(archive, sign(archive, QStringLiteral("release"), legacy));

        const auto result = call(QStringLiteral("update_install"));
        // Waits for the restart and not for a reply, because a successful install never gives one.
        QTRY_COMPARE_WITH_TIMEOUT(m_restarts, 1, kWaitMs);
        QVERIFY(!result->has_value()); // the process restarts instead of answering

        QCOMPARE(lockReasons(), QStringList{QStringLiteral("update")});
        // The manifest and the archive, each fetched once.
        QCOMPARE(m_server.requests.size(), 2);
        const HttpsServer::Request& fetched = m_server.requests.at(1);
        QCOMPARE(fetched.path, QByteArrayLiteral("/r/linux.tar.gz"));
        QCOMPARE(fetched.accept, QByteArrayLiteral("application/octet-stream"));
        // Locking has to come before the download starts, not just before the files are replaced.
        QCOMPARE(fetched.locksBefore, 1);

        const QString tree = treeDir();
        QCOMPARE(readFile(tree + QStringLiteral("/tamrel")), QByteArrayLiteral("new program"));
        QVERIFY(QFileInfo(tree + QStringLiteral("/tamrel")).isExecutable());
        // The old tree is replaced as a whole, not written over, so a file missing from the new
        // release disappears.
        QVERIFY(!QFileInfo::exists(tree + QStringLiteral("/old-only.txt")));
        // symLinkTarget() gives an absolute path, so it is compared with the resolved path of the
        // library and not with the text stored in the archive.
        QCOMPARE(QFileInfo(tree + QStringLiteral("/lib/libtamrel.so")).symLinkTarget(),
                 QFileInfo(tree + QStringLiteral("/lib/libtamrel.so.1")).canonicalFilePath());
        QCOMPARE(readFile(tree + QStringLiteral("/lib/libtamrel.so.copy")), QByteArrayLiteral("library"));
        QCOMPARE(readFile(tree + QStringLiteral("/bin/tamrel")), QByteArrayLiteral("new program"));
        // The archive asked for read, write and execute for everyone; on disk group and others
        // have no write permission, which leaves 0755.
        QCOMPARE(modeBits(tree + QStringLiteral("/tools/helper")), modeBits(kTreePermissions));
        QCOMPARE(modeBits(tree), modeBits(kTreePermissions));
        // Neither the old tree nor a working folder may remain beside the new one.
        QCOMPARE(QDir(appsDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("tamrel")});
    }

    void refusesBadDownloads_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<QString>("signer");
        QTest::addColumn<bool>("tamper");
        QTest::addColumn<int>("downloadStatus");
        QTest::addColumn<QString>("error");

        const QString release = QStringLiteral("release");
        // These two entries are what an acceptable archive needs at least. The rows add one kind
        // of bad entry to a copy, so the expected error can have no other cause.
        const QList<Entry> good{kMarker, kProgram};
        const auto plus = [&](const Entry& entry) {
            return QList<Entry>(good) << entry;
        };
        const QString unsafePath = QStringLiteral("the update archive holds an unsafe path: ");
        const QString unsafeLink = QStringLiteral("the update archive holds an unsafe link: ");

        QTest::newRow("tampered") << good << release << true << 200 << MinisignVerifier::mismatchText();
        // The signature is valid for these bytes, but it was made with the key the settings do not
        // name, which gets an error of its own.
        QTest::newRow("signed by another key") << good << QStringLiteral("stranger") << false << 200
                                               << QStringLiteral("the update was signed with another key");
        QTest::newRow("download not found")
            << good << release << false << 404 << QStringLiteral("Download request failed with status: 404");
        QTest::newRow("download server error")
            << good << release << false << 503 << QStringLiteral("Download request failed with status: 503");
        QTest::newRow("absolute path") << plus({"/tmp/escaped", Entry::File, "x"}) << release << false << 200
                                       << unsafePath + QStringLiteral("/tmp/escaped");
        // Starts harmlessly in lib, then climbs two levels: from the tree's root that is one level
        // too many and would land beside the tree.
        QTest::newRow("climbing path") << plus({"lib/../../escaped", Entry::File, "x"}) << release << false << 200
                                       << unsafePath + QStringLiteral("lib/../../escaped");
        // The target counts from lib, so the first ".." reaches the tree's root and the second
        // leaves it.
        QTest::newRow("link out of the tree") << plus({"lib/out", Entry::Symlink, "../../escaped"}) << release << false
                                              << 200 << unsafeLink + QStringLiteral("lib/out");
        QTest::newRow("absolute link") << plus({"out", Entry::Symlink, "/etc"}) << release << false << 200
                                       << unsafeLink + QStringLiteral("out");
        // "sub/here" → ".." is the tree's root, so "sub/here/../escaped" reads as "sub/escaped" but resolves
        // to a sibling of the tree.
        QTest::newRow("link climbing after descending")
            << (plus({"sub/here", Entry::Symlink, ".."}) << Entry{"sub/out", Entry::Symlink, "here/../escaped"})
            << release << false << 200 << unsafeLink + QStringLiteral("sub/out");
        // One ".." is enough here although the link lies in lib, because a hard link's target
        // counts from the root.
        QTest::newRow("hard link out of the tree") << plus({"lib/h", Entry::Hardlink, "../escaped"}) << release << false
                                                   << 200 << unsafeLink + QStringLiteral("lib/h");
        QTest::newRow("named pipe") << plus({"pipe", Entry::Fifo, {}}) << release << false << 200
                                    << QStringLiteral("the update archive holds an unsupported entry: pipe");
        // The marker without the program and, in the next row, the program without the marker:
        // each is required and has its own message.
        QTest::newRow("program missing") << QList<Entry>{kMarker} << release << false << 200
                                         << QStringLiteral("the update archive does not contain the program tamrel");
        QTest::newRow("not a release tree") << QList<Entry>{kProgram} << release << false << 200
                                            << QStringLiteral("the update archive is not a release tree");
        QTest::newRow("empty archive") << QList<Entry>{} << release << false << 200
                                       << QStringLiteral("the update archive is empty");
    }

    // The vault is locked before the download whatever happens next; a refused download changes nothing.
    void refusesBadDownloads()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(QString, signer);
        QFETCH(bool, tamper);
        QFETCH(int, downloadStatus);
        QFETCH(QString, error);

        QByteArray archive = tarGz(entries);
        const QString signature = sign(archive, signer);
        // An empty signature means that minisign failed; going on would produce a refusal for the
        // wrong reason.
        QVERIFY(!signature.isEmpty());
        // Flips a single bit in the middle of the archive after it was signed. The length stays
        // the same, so the signature check has to notice it.
        if (tamper)
            archive[archive.size() / 2] = static_cast<char>(archive.at(archive.size() / 2) ^ 0x20);
        publish(archive, signature, downloadStatus);

        const auto result = call(QStringLiteral("update_install"));
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), kWaitMs);
        QCOMPARE((*result)->error, error);
        // Exactly one lock in every row, those included where the server refuses the download.
        QCOMPARE(lockReasons(), QStringList{QStringLiteral("update")});
        verifyTreeUntouched();
    }

    void refusesFolderThatIsNoReleaseTree()
    {
        // The archive is complete and properly signed, so the refusal can only come from the
        // installed folder, which no longer has its marker.
        QVERIFY(QFile::remove(treeDir() + QStringLiteral("/.tamrel-release")));
        const QByteArray archive = tarGz({kMarker, kProgram});
        publish(archive, sign(archive));
        const auto result = call(QStringLiteral("update_install"));
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), kWaitMs);
        QCOMPARE((*result)->error,
                 QStringLiteral("this installation cannot update itself: %1 is not a release tree").arg(treeDir()));
        // Still holds without the marker, because the helper looks at the program, old-only.txt
        // and the folders around the tree.
        verifyTreeUntouched();
    }
};

// Sockets, timers and processes need an event loop but no display.
QTEST_GUILESS_MAIN(TestUpdater)
#include "TestUpdater.moc"
